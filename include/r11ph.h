/* The host interface of the report plug-in libr11ph.so.
 *
 * A host loads the library by path (dlopen), finds the four functions by name
 * (dlsym) and calls them in this order: DBSyncXE once, SetEmpresa any number of
 * times, Ex_F_RCarcacasDesclassificadasPHV6 any number of times, LibExit last,
 * then unloads the library. All calls happen on the host's GUI thread.
 *
 * A failure never returns normally: it leaves the call as r11ph::Error, whose
 * what() is the message in UTF-8. The class is wholly inline on purpose: the
 * library exports nothing but the four functions, so a host must not need any
 * out-of-line member of it to link.
 */
#ifndef R11PH_H
#define R11PH_H

/* On 32-bit x86 the functions use the three-register convention: the first
 * three integer or pointer arguments in EAX, EDX, ECX, floating-point
 * arguments on the stack, and the callee removes its own stack arguments. */
#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
#define R11PH_CALL __attribute__((regparm(3), stdcall))
#else
#define R11PH_CALL
#endif

#if defined(_WIN32)
#define R11PH_EXPORT
#elif defined(__GNUC__) || defined(__clang__)
#define R11PH_EXPORT __attribute__((visibility("default")))
#else
#define R11PH_EXPORT
#endif

#ifdef __cplusplus
#include <exception>
#include <string>
#include <utility>

namespace r11ph {

class Error : public std::exception {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}
    const char *what() const noexcept override { return message_.c_str(); }
    const std::string &message() const noexcept { return message_; }

private:
    std::string message_;
};

} /* namespace r11ph */

extern "C" {
#endif

/* Connects with the parameter text: lines "name=value" (SERVER NAME, USER NAME,
 * PASSWORD, DEFAULT COMPANY) in the system's 8-bit encoding, ended by CR LF,
 * LF or CR. The first two arguments are ignored. Must be the first call. */
R11PH_EXPORT void R11PH_CALL DBSyncXE(int ignored1, int ignored2, const char *parameters);

/* Makes a company current in the open session (until the next reconnect). */
R11PH_EXPORT void R11PH_CALL SetEmpresa(double empresa);

/* Opens the report window; nonzero modal waits until it closes. */
R11PH_EXPORT void R11PH_CALL Ex_F_RCarcacasDesclassificadasPHV6(int ignored, unsigned char modal);

/* Releases everything; the last call before unloading. */
R11PH_EXPORT void R11PH_CALL LibExit(void);

/* Pointer types for dlsym. */
typedef void(R11PH_CALL *R11PH_DBSyncXE)(int, int, const char *);
typedef void(R11PH_CALL *R11PH_SetEmpresa)(double);
typedef void(R11PH_CALL *R11PH_Ex_F_RCarcacasDesclassificadasPHV6)(int, unsigned char);
typedef void(R11PH_CALL *R11PH_LibExit)(void);

#ifdef __cplusplus
}
#endif

#endif /* R11PH_H */
