#pragma once

#include <QDialog>

// The network settings dialog. Created once at start, hidden.
class TOKBottomDlg : public QDialog
{
    Q_OBJECT
public:
    TOKBottomDlg();
};
