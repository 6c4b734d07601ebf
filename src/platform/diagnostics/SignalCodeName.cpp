#include "platform/diagnostics/SignalCodeName.h"

#include <csignal>

namespace {

struct CodeName
{
    int signal; // 0: any signal
    int code;
    const char* name;
};

#define CODE(signal, code) {signal, code, #code}
constexpr CodeName codeNames[] = {
    CODE(SIGSEGV, SEGV_MAPERR), CODE(SIGSEGV, SEGV_ACCERR),
#ifdef SEGV_BNDERR
    CODE(SIGSEGV, SEGV_BNDERR),
#endif
#ifdef SEGV_PKUERR
    CODE(SIGSEGV, SEGV_PKUERR),
#endif
    CODE(SIGBUS, BUS_ADRALN),   CODE(SIGBUS, BUS_ADRERR),   CODE(SIGBUS, BUS_OBJERR),
#ifdef BUS_MCEERR_AR
    CODE(SIGBUS, BUS_MCEERR_AR), CODE(SIGBUS, BUS_MCEERR_AO),
#endif
    CODE(SIGFPE, FPE_INTDIV),   CODE(SIGFPE, FPE_INTOVF),   CODE(SIGFPE, FPE_FLTDIV),  CODE(SIGFPE, FPE_FLTOVF),
    CODE(SIGFPE, FPE_FLTUND),   CODE(SIGFPE, FPE_FLTRES),   CODE(SIGFPE, FPE_FLTINV),  CODE(SIGFPE, FPE_FLTSUB),
    CODE(SIGILL, ILL_ILLOPC),   CODE(SIGILL, ILL_ILLOPN),   CODE(SIGILL, ILL_ILLADR),  CODE(SIGILL, ILL_ILLTRP),
    CODE(SIGILL, ILL_PRVOPC),   CODE(SIGILL, ILL_PRVREG),   CODE(SIGILL, ILL_COPROC),  CODE(SIGILL, ILL_BADSTK),
    // Codes of signals that were sent rather than raised by a fault.
    CODE(0, SI_USER),           CODE(0, SI_KERNEL),         CODE(0, SI_QUEUE),         CODE(0, SI_TIMER),
    CODE(0, SI_MESGQ),          CODE(0, SI_ASYNCIO),        CODE(0, SI_SIGIO),         CODE(0, SI_TKILL),
};
#undef CODE

} // namespace

std::optional<QString> signalCodeName(int signal, int code)
{
    // Fault codes are positive and mean something per signal; sent-signal codes are shared
    // (SI_USER 0, SI_KERNEL 0x80, the rest negative).
    const bool sent = code <= 0 || code == SI_KERNEL;
    for (const CodeName& entry : codeNames) {
        if (entry.code == code && (sent ? entry.signal == 0 : entry.signal == signal))
            return QString::fromLatin1(entry.name);
    }
    return std::nullopt;
}
