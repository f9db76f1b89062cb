#include "FileErrorText.h"

#include "FileOps.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

namespace fileio {

QString fileProblem(const QString &path, const QString &what, const QString &reason) {
    return QStringLiteral("%1\n%2\n\n%3").arg(path, what, reason);
}

QString describeError(int error) {
    switch (error) {
    case 0:
        return QString();
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("fileio", "アクセスが拒否されました。");
    case ENOSPC:
    case EDQUOT:
        return QCoreApplication::translate("fileio", "ディスクの空き容量が足りません。");
    case EFBIG:
        return QCoreApplication::translate("fileio", "ファイルが大きすぎます。");
    case EROFS:
        return QCoreApplication::translate("fileio", "読み取り専用のファイルシステムです。");
    case EISDIR:
        return QCoreApplication::translate("fileio", "同じ名前のフォルダーがあります。");
    case ENOENT:
        return QCoreApplication::translate("fileio", "ファイルまたはフォルダーが見つかりません。");
    case EIO:
        return QCoreApplication::translate("fileio", "入出力エラーが発生しました。");
    case EINVAL:
        return QCoreApplication::translate("fileio", "通常のファイルではありません。");
    case ENOMEM:
        return QCoreApplication::translate("fileio", "メモリが足りません。");
    case ForeignLink:
        return QCoreApplication::translate(
            "fileio", "ほかのユーザーが作ったシンボリックリンクです。安全のため、このリンクはたどりません。");
    default:
        return QCoreApplication::translate("fileio", "入出力エラー %1 (%2)")
            .arg(error)
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

} // namespace fileio
