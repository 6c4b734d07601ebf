#pragma once

#include <QString>

// Where the rendering of one saved version stands. Equal only with equal case and payload.
struct EditState
{
    enum Case { pending, rendering, ready, failed, needsSource };

    Case state = pending;
    // Fraction done 0…1 while rendering.
    double fraction = 0;
    // The failure's text when failed.
    QString errorText;

    static EditState makePending() { return {pending, 0, {}}; }
    static EditState makeRendering(double fraction) { return {rendering, fraction, {}}; }
    static EditState makeReady() { return {ready, 0, {}}; }
    static EditState makeFailed(const QString& text) { return {failed, 0, text}; }
    static EditState makeNeedsSource() { return {needsSource, 0, {}}; }

    // Pending or rendering.
    bool isInFlight() const { return state == pending || state == rendering; }

    bool operator==(const EditState&) const = default;
};
