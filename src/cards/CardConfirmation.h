#pragma once

#include <QString>

#include <functional>

// A question a card puts to the user before it does something it cannot undo: what the alert
// shows and what its confirming button runs. The card's host shows it; "secondaryLabel" only
// dismisses. `confirm` holds values, not the card, so it still runs after the card is gone.
struct CardConfirmation
{
    QString icon;
    QString title;
    QString message;
    QString primaryLabel;
    QString secondaryLabel;
    std::function<void()> confirm;
};
