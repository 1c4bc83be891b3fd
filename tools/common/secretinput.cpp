/*
 * Reads one line of standard input within a byte limit, with the echo off around the read when
 * that is a terminal. The reader returns its outcome instead of throwing for a long line, so the
 * terminal settings are restored before the error leaves.
 */
#include "secretinput.h"

#include "base/errors.h"

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace r11::tools {

namespace {

enum class Line { Read, Ended, TooLong };

Line readLine(QByteArray &line)
{
    line.clear();
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
        if (line.size() > kMaxSecretBytes) // room for the CR of a CR LF
            return Line::TooLong;
        line.append(char(c));
    }
    if (line.endsWith('\r'))
        line.chop(1);
    // The loop lets 1025 bytes through; when the last was no CR to chop, that is one too many.
    if (line.size() > kMaxSecretBytes)
        return Line::TooLong;
    // Enter alone is an empty line, not the end, and a last line without LF still counts.
    return c == EOF && line.isEmpty() ? Line::Ended : Line::Read;
}

} // namespace

std::optional<QByteArray> readSecretLine(const QString &prompt)
{
    QByteArray line;
    Line result;
    termios saved {};
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0) {
        std::fputs(prompt.toUtf8().constData(), stderr);
        std::fflush(stderr);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        result = readLine(line);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    } else {
        result = readLine(line);
    }
    if (result == Line::TooLong)
        throw Error(QStringLiteral("a senha lida da entrada passa de %1 bytes; não é uma senha").arg(kMaxSecretBytes));
    if (result == Line::Ended)
        return std::nullopt;
    return line;
}

} // namespace r11::tools
