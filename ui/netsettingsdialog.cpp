#include "ui/netsettingsdialog.h"

TOKBottomDlg::TOKBottomDlg()
    : QDialog(nullptr,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("OKBottomDlg"));
    setWindowTitle(QStringLiteral("Настройки сети..."));
    setFixedSize(250, 232);
    setModal(false);
}
