#pragma once
// What the exports handed to the library behind them, recorded by the test
// double (recorder.cpp) and read by the test.
#include <cstdint>

namespace callconv32 {

struct Received {
    int dbSyncCalls = 0;
    const char *parameters = nullptr;
    int setEmpresaCalls = 0;
    std::uint64_t empresaBits = 0; // the double's bits, so that NaN and -0 compare exactly
    int reportCalls = 0;
    bool modal = false;
    int libExitCalls = 0;
    int boundaryCalls = 0;
};

extern Received received;

} // namespace callconv32
