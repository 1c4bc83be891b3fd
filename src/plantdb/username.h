#pragma once
// A user's name as the plant file keeps it, folded as the production server
// folds an unquoted name: its ASCII letters in upper case and nothing else,
// so that "straße" is "STRAßE" and no second spelling of "STRASSE". A new
// name has at most the server's identifier length and no character that
// shows nothing or moves what follows, which could make a listing of the
// users show what is not there.
#include <QString>

namespace r11::plantdb {

struct UserName {
    static constexpr int kMaxLength = 30;
    static constexpr int kMaxBytes = 63; // in UTF-8

    // Without blanks around it, ASCII letters in upper case.
    static QString stored(const QString &name);
    // Why a name (as stored) cannot be a user's; empty when it can.
    static QString problem(const QString &stored);
    // The stored form of a name that a new user may have; throws
    // r11::DatabaseError saying the problem otherwise.
    static QString forNewUser(const QString &name);
};

} // namespace r11::plantdb
