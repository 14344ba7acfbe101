/*
 * Turns the return addresses that the throw hook saves in thread-local storage into readable
 * lines. Each address is resolved through dladdr and its symbol is demangled. Because the storage
 * is per thread, only throws on the calling thread are seen.
 */
#include "exceptionstack.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <QFileInfo>
#include <cstdlib>
#include <memory>

namespace qv::exceptionhook {
// Must equal the hook's own constant, since the extern declaration below names the same array
// type.
constexpr int kMaxFrames = 64;
extern thread_local void *frames[kMaxFrames];
extern thread_local int frameCount;
} // namespace qv::exceptionhook

namespace qv {
namespace {

QString demangle(const char *symbol)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(symbol, nullptr, nullptr, &status),
                                                      &std::free);
    // A failed demangle, for example a plain C symbol with a nonzero status, falls back to the raw
    // symbol text.
    return status == 0 && name ? QString::fromUtf8(name.get()) : QString::fromUtf8(symbol);
}

QString describeFrame(void *address)
{
    // The address is padded to 16 hex digits, so every line starts with a bracket of the same
    // width.
    const QString where = QStringLiteral("[%1]").arg(quintptr(address), 16, 16, QLatin1Char('0'));
    Dl_info info{};
    if (!::dladdr(address, &info))
        return where;
    const QString module = info.dli_fname ? QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName() : QString();
    if (!info.dli_sname)
        return QStringLiteral("%1 (%2)").arg(where, module);
    // Offset from the symbol's start: an address 0x25 past a function start prints "+ 0x25".
    const quintptr offset = quintptr(address) - quintptr(info.dli_saddr);
    return QStringLiteral("%1 %2 + 0x%3 (%4)").arg(where, demangle(info.dli_sname), QString::number(offset, 16), module);
}

} // namespace

QStringList lastExceptionStack()
{
    QStringList lines;
    // frame 0 is the throw hook itself
    for (int i = 1; i < exceptionhook::frameCount; ++i)
        lines << describeFrame(exceptionhook::frames[i]);
    return lines;
}

// Only the count is reset; the saved addresses stay but are no longer read.
void clearLastExceptionStack() { exceptionhook::frameCount = 0; }

} // namespace qv
