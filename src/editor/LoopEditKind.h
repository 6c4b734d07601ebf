#pragma once

#include <QString>

#include <optional>

// What a saved version changes; its raw value is also its JSON form.
class LoopEditKind
{
public:
    enum Value { speed, color, speedColor };

    constexpr LoopEditKind(Value value)
        : m_value(value)
    {
    }
    // The kind rule: no colour change → speed; colour at speed 1 (or none) → color; else speedColor.
    LoopEditKind(const QString& lookId, double strength, std::optional<double> speed);

    constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

    QString rawValue() const;
    static std::optional<LoopEditKind> fromRawValue(const QString& rawValue);

    // A look other than "original" at a strength above 0.
    static bool isColorChange(const QString& lookId, double strength);

private:
    Value m_value;
};
