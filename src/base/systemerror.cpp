/*
 * Turns an errno value into a lower-case phrase without a full stop, ready to follow a caller's
 * own words, as in unreadable() of smallfile.cpp.
 */
#include "systemerror.h"

#include <cerrno>
#include <cstring>

namespace r11 {

QString systemReason(int error)
{
    switch (error) {
    case ENOENT: return QStringLiteral("arquivo ou pasta inexistente");
    case EACCES:
    // Both numbers give the same text, so a caller that must tell them apart has to keep the
    // number.
    case EPERM: return QStringLiteral("permissão negada");
    case EROFS: return QStringLiteral("sistema de arquivos somente leitura");
    case ENOSPC: return QStringLiteral("não há espaço no dispositivo");
    case EDQUOT: return QStringLiteral("cota de disco esgotada");
    case EISDIR: return QStringLiteral("é uma pasta");
    case ENOTDIR: return QStringLiteral("parte do caminho não é uma pasta");
    case ELOOP: return QStringLiteral("links simbólicos demais no caminho");
    case ENAMETOOLONG: return QStringLiteral("nome longo demais");
    case EBADF: return QStringLiteral("a saída está fechada");
    case EPIPE: return QStringLiteral("quem lia a saída a fechou");
    case EEXIST: return QStringLiteral("o arquivo já existe");
    case EIO: return QStringLiteral("erro de entrada e saída no dispositivo");
    case EFBIG: return QStringLiteral("arquivo grande demais");
    case ENXIO: return QStringLiteral("dispositivo inexistente ou sem leitor");
    case EXDEV: return QStringLiteral("o destino está em outro sistema de arquivos");
    // strerror() answers in the locale's encoding and may reuse its buffer on a later call, so the
    // text is decoded and copied at once.
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace r11
