#pragma once

// The full-display cards the modal panel can show behind alerts.
enum class HomeModal {
    // The sign-in card.
    login,
};
