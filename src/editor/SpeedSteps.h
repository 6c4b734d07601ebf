#pragma once

#include <QString>

// The speeds a user chooses from: hundredths, the finest step a speed label shows, so that the speed
// a version is saved at, the label beside its slider and its default name all say the same number.
// Texts use a full stop whatever the process's locale.
class SpeedSteps
{
public:
    static constexpr int stepsPerUnit = 100;
    static constexpr double step = 1.0 / stepsPerUnit;

    // The step nearest `speed` (1.252 gives 1.25).
    static double snapped(double speed);
    // The stepped speed with two decimals, as the sliders' labels show it ("0.50", "1.25").
    static QString twoDecimals(double speed);
    // The stepped speed as a version's name gives it, without trailing zeros ("0.5", "1.25", "1.3").
    static QString shortText(double speed);
};
