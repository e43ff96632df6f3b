#include "Unit4.h"

#include "Gbk.h"
#include "HandlerGuard.h"

TForm4::TForm4(QWidget *parent)
    : TForm4(UnlockCodes::load(), parent)
{
}

TForm4::TForm4(UnlockCodes codes, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_codes(std::move(codes))
{
    setupUi(this);
    // A .ui file holds one family; where "MS Sans Serif" is not installed the system's
    // sans-serif face stands in.
    QFont windowFont = font();
    windowFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Sans Serif")});
    windowFont.setStyleHint(QFont::SansSerif);
    windowFont.setPixelSize(11);
    setFont(windowFont);
    move(238, 222);
    // Only the attendance window ends the program; this one merely hides.
    setAttribute(Qt::WA_QuitOnClose, false);

    HandlerGuard::connect(Edit1, &QLineEdit::textChanged, this, &TForm4::Edit1Change);
}

TForm4::~TForm4() = default;

void TForm4::showInFront()
{
    show();
    raise();
    activateWindow();
}

void TForm4::Edit1Change()
{
    const QString entry = Edit1->text();
    if (Gbk::byteLength(entry) != UnlockCodes::codeBytes)
        return;
    switch (m_codes.match(entry)) {
    case UnlockCodes::Match::Code: Q_EMIT unlocked(); break;
    case UnlockCodes::Match::SecondCode: Q_EMIT secondCodeEntered(); break;
    case UnlockCodes::Match::None: break;
    }
    Edit1->clear();
    close();
}
