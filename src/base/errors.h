#pragma once
// The library's failure types. Every failure inside the library is one of these;
// event handlers catch them at their boundary (see widgets/guard.h) and the
// exports turn them into the public exception type of the plug-in header.
#include <QString>
#include <stdexcept>

namespace r11 {

// A failure whose message is meant for the user (Portuguese, never a secret).
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const noexcept { return message_; }

private:
    QString message_;
};

// The database (or the connection to it) refused something; the message is the database's.
class DatabaseError : public Error {
public:
    using Error::Error;
};

// The database session is gone (the server dropped it, it was killed or timed
// out): the connection must be made again before anything else can run.
class ConnectionLost : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// A text that should have been a whole number ("'%s' is not a valid integer value").
class ConversionError : public Error {
public:
    using Error::Error;
};

// Ends a user action without any message; boundaries swallow it.
class SilentAbort : public std::exception {
public:
    const char *what() const noexcept override { return "silent abort"; }
};

} // namespace r11
