// The four exports called the way the 32-bit host calls them: arguments put
// in EAX, EDX and ECX by hand, the company code pushed on the stack, and the
// stack pointer read before and after each call. The export layer
// (src/frame/exports.cpp) is compiled unchanged; behind it a recorder stands
// in for the library. Built with -m32, so it runs only where 32-bit programs
// can (natively or under an i386 emulator).
#include "r11ph.h"
#include "recorder.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#if !defined(__i386__)
#error "this program is the 32-bit x86 check; build it with -m32"
#endif

using callconv32::received;

namespace {

int failures = 0;

void expect(bool ok, const char *row, const char *what)
{
    if (!ok) {
        ++failures;
        std::printf("FAIL %s: %s\n", row, what);
    }
}

struct StackPointers {
    std::uint32_t beforeCall; // ESP just before the arguments were pushed (or before the call)
    std::uint32_t afterCall; // ESP right after the callee returned
};

// The caller-saved registers and the x87/SSE registers are the callee's to
// change; the asm saves ESP in ESI (callee-saved), aligns the stack as the
// ABI wants at a call, and puts ESP back afterwards whatever the callee did.
#if defined(__SSE__)
#define CALLEE_CLOBBERS "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"
#else
#define CALLEE_CLOBBERS "memory", "cc"
#endif

// A call with the three register arguments and nothing on the stack.
StackPointers callRegisters(void *function, std::uint32_t eax, std::uint32_t edx, std::uint32_t ecx)
{
    std::uint32_t before = 0, saved = 0;
    asm volatile("movl %%esp, %%esi\n\t"
                 "andl $-16, %%esp\n\t"
                 "movl %%esp, %%edi\n\t"
                 "call *%%ebx\n\t"
                 "movl %%esp, %%eax\n\t"
                 "movl %%esi, %%esp\n\t"
                 : "+a"(eax), "+d"(edx), "+c"(ecx), "=&D"(before), "=&S"(saved)
                 : "b"(function)
                 : CALLEE_CLOBBERS);
    return {before, eax};
}

// A call with one double on the stack: its high half pushed first, so that the
// low half lies at the lower address, as the host pushes it. EAX holds garbage.
StackPointers callDouble(void *function, double value, std::uint32_t eax)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::uint32_t edx = std::uint32_t(bits >> 32), ecx = std::uint32_t(bits);
    std::uint32_t before = 0, saved = 0;
    asm volatile("movl %%esp, %%esi\n\t"
                 "andl $-16, %%esp\n\t"
                 "subl $8, %%esp\n\t"
                 "movl %%esp, %%edi\n\t"
                 "pushl %%edx\n\t"
                 "pushl %%ecx\n\t"
                 "movl $0x5a5a5a5a, %%edx\n\t"
                 "movl $0xa5a5a5a5, %%ecx\n\t"
                 "call *%%ebx\n\t"
                 "movl %%esp, %%eax\n\t"
                 "movl %%esi, %%esp\n\t"
                 : "+a"(eax), "+d"(edx), "+c"(ecx), "=&D"(before), "=&S"(saved)
                 : "b"(function)
                 : CALLEE_CLOBBERS);
    return {before, eax};
}

template <typename F> void *address(F f)
{
    return reinterpret_cast<void *>(f);
}

void dbSyncXE()
{
    static const char first[] = "SERVER NAME=sqlite:/tmp/a.db\r\nUSER NAME=demo\r\n";
    static const char second[] = "";
    const struct {
        const char *row;
        std::uint32_t eax, edx;
        const char *text;
    } rows[] = {
        {"DBSyncXE zeros in EAX and EDX", 0, 0, first},
        {"DBSyncXE garbage in EAX and EDX", 0xdeadbeef, 0x7fffffff, first},
        {"DBSyncXE empty text", 0xffffffff, 0x80000000, second},
    };
    for (const auto &r : rows) {
        received = {};
        const StackPointers sp = callRegisters(address(&DBSyncXE), r.eax, r.edx, std::uint32_t(std::uintptr_t(r.text)));
        expect(received.dbSyncCalls == 1 && received.boundaryCalls == 1, r.row, "called once, through the boundary");
        expect(received.parameters == r.text, r.row, "the text pointer is the one in ECX");
        expect(sp.afterCall == sp.beforeCall, r.row, "no stack arguments: ESP unchanged");
    }
}

void setEmpresa()
{
    const struct {
        const char *row;
        double value;
    } rows[] = {
        {"SetEmpresa 7", 7.0},
        {"SetEmpresa 1.5", 1.5},
        {"SetEmpresa -12345.678", -12345.678},
        {"SetEmpresa -0", -0.0},
        {"SetEmpresa largest double", std::numeric_limits<double>::max()},
        {"SetEmpresa NaN", std::numeric_limits<double>::quiet_NaN()},
    };
    for (const auto &r : rows) {
        received = {};
        const StackPointers sp = callDouble(address(&SetEmpresa), r.value, 0x13572468);
        std::uint64_t bits;
        std::memcpy(&bits, &r.value, sizeof bits);
        expect(
            received.setEmpresaCalls == 1 && received.boundaryCalls == 1, r.row, "called once, through the boundary");
        expect(received.empresaBits == bits, r.row, "the double on the stack arrives bit for bit");
        expect(sp.afterCall == sp.beforeCall, r.row, "the callee removed its 8 bytes: ESP as before the push");
    }
}

void report()
{
    const struct {
        const char *row;
        std::uint32_t eax, edx;
        bool modal;
    } rows[] = {
        {"Ex_F modal 1", 0, 0x00000001, true},
        {"Ex_F not modal", 0, 0x00000000, false},
        {"Ex_F DL 0 under set upper bits", 0xdeadbeef, 0xffffff00, false},
        {"Ex_F DL 0x80 under garbage", 0x12345678, 0x12345680, true},
        {"Ex_F only bit 8 set", 0, 0x00000100, false},
    };
    for (const auto &r : rows) {
        received = {};
        const StackPointers sp = callRegisters(address(&Ex_F_RCarcacasDesclassificadasPHV6), r.eax, r.edx, 0xcccccccc);
        expect(received.reportCalls == 1 && received.boundaryCalls == 1, r.row, "called once, through the boundary");
        expect(received.modal == r.modal, r.row, "the modal flag is DL alone");
        expect(sp.afterCall == sp.beforeCall, r.row, "no stack arguments: ESP unchanged");
    }
}

void libExit()
{
    received = {};
    const StackPointers sp = callRegisters(address(&LibExit), 0x11111111, 0x22222222, 0x33333333);
    expect(received.libExitCalls == 1 && received.boundaryCalls == 1, "LibExit", "called once, through the boundary");
    expect(sp.afterCall == sp.beforeCall, "LibExit", "no stack arguments: ESP unchanged");
}

} // namespace

int main()
{
    dbSyncXE();
    setEmpresa();
    report();
    libExit();
    if (failures == 0)
        std::printf("32-bit calling convention of DBSyncXE, SetEmpresa, Ex_F_RCarcacasDesclassificadasPHV6 and "
                    "LibExit: as the host calls them\n");
    return failures == 0 ? 0 : 1;
}
