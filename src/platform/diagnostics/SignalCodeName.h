#pragma once

#include <QString>

#include <optional>

// The name of a signal's si_code as <signal.h> gives it ("SEGV_MAPERR", "SI_TKILL"); none for
// a code without a name.
std::optional<QString> signalCodeName(int signal, int code);
