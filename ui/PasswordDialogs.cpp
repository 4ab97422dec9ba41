/*
 * Asks the user for an existing or a new password in a modal dialog and hands the answer back
 * through reference parameters. The free functions at the end each lead to one of the two Execute
 * methods, on a dialog that lives for that single call; the byte forms go through the QString
 * forms and convert the result to UTF-8. Execute fills and shows or hides the widgets, fits the
 * size, places the window, runs exec and copies the answer out on OK alone. The fields are cleared
 * after that copy, so the order of those last steps matters.
 */
#include "ui/PasswordDialogs.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PasswordStrength.h"
#include "ui/DialogKit.h"
#include "ui/WindowUtils.h"

#include <QGroupBox>
#include <QIcon>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// CustomizeWindowHint switches off the default title bar hints, so with the title alone added back
// the window asks for no close button; the buttons and Esc end the question.
constexpr Qt::WindowFlags DialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

QLineEdit* PasswordEdit(const QString& textHint, QWidget* parent)
{
  auto* edit = new QLineEdit(parent);
  edit->setEchoMode(QLineEdit::Password);
  edit->setPlaceholderText(textHint);
  edit->setMinimumWidth(240);
  return edit;
}

// The password never outlives the question inside the dialog.
void Forget(std::initializer_list<QLineEdit*> edits)
{
  for (QLineEdit* e : edits)
    e->clear();
}

// Esc and Cancel end exec with QDialog's code 0, which stands for mrCancel here. The other codes
// are the TModalResult numbers that the Skip and OK buttons pass to done, so a cast brings them
// back.
TModalResult ResultOf(int code)
{
  return code == 0 ? TModalResult::mrCancel : TModalResult(code);
}

}  // namespace

// ------------------------------------------------------------ TPasswordDialog

TPasswordDialog::TPasswordDialog(QWidget* parent)
    : QDialog(parent, DialogFlags),
      lblPrompt(KitBoldLabel(QString(), this)),
      Label1(KitBoldLabel(QStringLiteral("Password:"), this)),
      edtPwd(PasswordEdit(QStringLiteral("Password"), this)),
      bbPaste(new QToolButton(this)),
      gbEncrypt(new QGroupBox(QStringLiteral("AES encryption depth:"), this)),
      rbEncAuto(new QRadioButton(QStringLiteral("Automatic"), gbEncrypt)),
      rbEnc128(new QRadioButton(QStringLiteral("128 bit"), gbEncrypt)),
      rbEnc256(new QRadioButton(QStringLiteral("256 bit"), gbEncrypt)),
      btnSkip(new QPushButton(QStringLiteral("Skip"), this)),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      CancelBtn(new QPushButton(QStringLiteral("Cancel"), this))
{
  setObjectName(QStringLiteral("PasswordDialog"));
  lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
  // Plain text shows a prompt that contains markup such as <b> literally.
  lblPrompt->setTextFormat(Qt::PlainText);
  lblPrompt->setProperty("tn_notranslate", true);  // the caller's text comes translated
  edtPwd->setObjectName(QStringLiteral("edtPwd"));
  edtPwd->setToolTip(QStringLiteral("Password"));
  bbPaste->setObjectName(QStringLiteral("bbPaste"));
  bbPaste->setToolTip(QStringLiteral("Paste from clipboard"));
  // The desktop's paste symbol; a word where the icon theme has none.
  const QIcon paste = QIcon::fromTheme(QStringLiteral("edit-paste"));
  if (paste.isNull())
    bbPaste->setText(QStringLiteral("Paste"));
  else
    bbPaste->setIcon(paste);
  // Tab alone gives the button focus; a mouse click leaves it in the password field.
  bbPaste->setFocusPolicy(Qt::TabFocus);
  auto* depth = new QHBoxLayout(gbEncrypt);
  // The three buttons share gbEncrypt as parent, which makes them exclude one another without a
  // button group.
  for (QRadioButton* rb : {rbEncAuto, rbEnc128, rbEnc256})
    depth->addWidget(rb);
  rbEncAuto->setChecked(true);

  auto* input = new QHBoxLayout;
  input->addWidget(Label1);
  input->addWidget(edtPwd, 1);
  input->addWidget(bbPaste);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblPrompt);
  layout->addLayout(input);
  layout->addWidget(gbEncrypt);
  layout->addLayout(KitButtonRow({btnSkip, OKBtn, CancelBtn}, OKBtn));
  // Ties the window to the layout's size hint: it shrinks when Execute hides the prompt, Skip or
  // the depth box, and the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(bbPaste, &QToolButton::clicked, this, &TPasswordDialog::bbPasteClick);
  // done with a TModalResult number makes exec return that number, which accept could not do for
  // Skip.
  connect(btnSkip, &QPushButton::clicked, this, [this] { done(int(TModalResult::mrYes)); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { done(int(TModalResult::mrOk)); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Comes last, when the widgets, captions and layout it is to work on exist.
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdFitWorkArea, DialogsDomain);
}

TModalResult TPasswordDialog::Execute(const QPoint& pos, const QString& title, const QString& prompt, bool skip,
                                      bool enc, QString& pwd, int& encMode)
{
  // Returns before pwd and encMode are touched, so the caller keeps its values.
  if (!KitDialogMayShow(title))
    return TModalResult::mrCancel;
  setWindowTitle(title);
  lblPrompt->setText(prompt);
  lblPrompt->setVisible(!prompt.isEmpty());
  edtPwd->clear();
  btnSkip->setVisible(skip);
  gbEncrypt->setVisible(enc);
  // 3 is the cipher's number for 256 bits; 2 is what older callers pass.
  (encMode == EncMode128 ? rbEnc128 : encMode == 2 || encMode == EncMode256 ? rbEnc256 : rbEncAuto)->setChecked(true);
  // The size must be settled before SetFormPosition, since the rows shown or hidden above change
  // it.
  adjustSize();
  SetFormPosition(this, pos, false);
  edtPwd->setFocus();
  const TModalResult r = ResultOf(exec());
  if (r == TModalResult::mrOk) {
    pwd = edtPwd->text();
    // A caller that passes 2 finds 256 bits preselected and gets 3 back on OK. Without enc the box
    // is hidden and encMode stays as passed.
    if (enc)
      encMode = rbEnc128->isChecked() ? EncMode128 : rbEnc256->isChecked() ? EncMode256 : EncModeAuto;
  }
  Forget({edtPwd});
  return r;
}

void TPasswordDialog::bbPasteClick()
{
  // paste inserts at the cursor, so the field is emptied first and the clipboard text replaces
  // what was typed.
  edtPwd->clear();
  edtPwd->paste();
  edtPwd->setFocus();
}

void TPasswordDialog::keyPressEvent(QKeyEvent* event)
{
  // The hint key gets the first look. Keys it does not take must reach QDialog, which turns Esc
  // into reject and Enter into a click on the default button.
  if (!HandleKitHintKey(this, event, true))
    QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------- TQualityBar

TQualityBar::TQualityBar(QWidget* parent) : QWidget(parent)
{
  // The widget has no size hint of its own, so with the Fixed policy below its height in a layout
  // comes from this 18.
  setMinimumSize(120, 18);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TQualityBar::SetPercent(int percent)
{
  if (percent == FPercent)
    return;
  FPercent = percent;
  update();
}

// Paints the whole gradient first and then covers the part beyond the percentage, so a colour
// belongs to a place on the bar. At width 200 and 40 percent, h is 100 and filled is 80: columns
// 80 to 199 are covered and the bar ends short of yellow. FPercent is used unclamped and is
// expected within 0 to 100.
void TQualityBar::paintEvent(QPaintEvent*)
{
  QPainter p(this);
  const QRect r = rect();
  const int w = r.width();
  const int h = w / 2;
  // Red to yellow over the first half, yellow to green over the second.
  const QColor red(255, 0, 0), yellow(255, 255, 0), green(0, 128, 0);
  // Colour i of n steps from a to b. Halfway from red to yellow at n = 60, green is 0 + 255 × 30 /
  // 60 = 127.5, rounded to 128; the double keeps that fraction until the rounding.
  const auto blend = [](const QColor& a, const QColor& b, int i, int n) {
    const auto mix = [&](int x, int y) { return qRound(x + double(y - x) * i / n); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
  };
  // Both loops divide by at least 1, because a bar one pixel wide has h = 0 and still enters this
  // loop once.
  for (int i = 0; i <= h; ++i)
    p.fillRect(r.left() + i, r.top(), 1, r.height(), blend(red, yellow, i, qMax(h, 1)));
  for (int i = h; i < w; ++i)
    p.fillRect(r.left() + i, r.top(), 1, r.height(), blend(yellow, green, i - h, qMax(h, 1)));
  const int filled = w * FPercent / 100;
  p.fillRect(QRect(r.left() + filled, r.top(), w - filled, r.height()), palette().color(QPalette::Window));
  p.setPen(Qt::black);
  // A one-pixel pen draws the right and bottom edges just outside the rectangle, so it is made one
  // pixel smaller to keep the frame visible.
  p.drawRect(r.adjusted(0, 0, -1, -1));
  // The number stands at the middle: dark on the colours, the window's text
  // colour where the bar is empty (readable in the dark style too).
  p.setPen(filled > h ? QColor(Qt::black) : palette().color(QPalette::WindowText));
  const QString text = QString::number(FPercent) + u'%';
  const int tw = p.fontMetrics().horizontalAdvance(text);
  p.drawText(QRect(r.left() + h - tw / 2, r.top(), tw + 1, r.height()), Qt::AlignCenter, text);
}

// ------------------------------------------------------------- TNewPwdDialog

TNewPwdDialog::TNewPwdDialog(QWidget* parent)
    : QDialog(parent, DialogFlags),
      lbPwd(new QLabel(QStringLiteral("Enter password:"), this)),
      edtPwd(PasswordEdit(QStringLiteral("Password"), this)),
      btnShow(new QToolButton(this)),
      lbRepPwd(new QLabel(QStringLiteral("Repeat password:"), this)),
      edtRepPwd(PasswordEdit(QStringLiteral("Confirm password"), this)),
      Label1(new QLabel(QStringLiteral("Quality:"), this)),
      imgBar(new TQualityBar(this)),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      CancelBtn(new QPushButton(QStringLiteral("Cancel"), this))
{
  setObjectName(QStringLiteral("NewPwdDialog"));
  edtPwd->setObjectName(QStringLiteral("edtPwd"));
  edtRepPwd->setObjectName(QStringLiteral("edtRepPwd"));
  btnShow->setObjectName(QStringLiteral("btnShow"));
  btnShow->setToolTip(QStringLiteral("Show password"));
  btnShow->setCheckable(true);
  btnShow->setText(QStringLiteral("\u25C9"));  // an eye
  // A click on the button does not take focus from the field, so it causes no FocusOut
  // measurement.
  btnShow->setFocusPolicy(Qt::TabFocus);
  lbPwd->setBuddy(edtPwd);
  lbRepPwd->setBuddy(edtRepPwd);

  auto* pwdRow = new QHBoxLayout;
  pwdRow->addWidget(edtPwd, 1);
  pwdRow->addWidget(btnShow);
  auto* quality = new QHBoxLayout;
  quality->addWidget(Label1);
  quality->addWidget(imgBar, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbPwd);
  layout->addLayout(pwdRow);
  layout->addWidget(lbRepPwd);
  layout->addWidget(edtRepPwd);
  layout->addLayout(quality);
  layout->addLayout(KitButtonRow({OKBtn, CancelBtn}, OKBtn));
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // textEdited reports the user's edits but not setText, so filling the fields in Execute does not
  // apply the minimum length to the bar.
  connect(edtPwd, &QLineEdit::textEdited, this, &TNewPwdDialog::edtPwdExit);
  edtPwd->installEventFilter(this);  // leaving the field measures it too
  connect(btnShow, &QToolButton::toggled, this, &TNewPwdDialog::btnShowClick);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdFitWorkArea, DialogsDomain);
}

// Prepares the fields, runs the question and returns the new password. OK passes through done and
// CloseQuery, so exec returns Accepted only once the rules held. An empty password is accepted
// too, and a caller that needs one must test for it.
bool TNewPwdDialog::Execute(const QPoint& pos, const QString& title, QString& pwd, bool confirm, bool show,
                            int minLen)
{
  if (!KitDialogMayShow(title))
    return false;
  setWindowTitle(title);
  FMinLen = 0;
  edtPwd->setText(show ? pwd : QString());
  edtRepPwd->setText(show ? pwd : QString());
  // Before the user edits, the bar shows the strength whatever the length.
  ShowQuality(pwd, false);
  FConf = confirm;
  FMinLen = minLen;
  // A dialog used again may still be unmasked; the toggled signal then runs btnShowClick, which
  // masks both fields.
  btnShow->setChecked(false);
  btnShow->setVisible(show);
  lbRepPwd->setVisible(FConf);
  edtRepPwd->setVisible(FConf);
  adjustSize();
  SetFormPosition(this, pos, false);
  edtPwd->setFocus();
  const bool ok = exec() == QDialog::Accepted;
  if (ok)
    pwd = edtPwd->text();
  Forget({edtPwd, edtRepPwd});
  return ok;
}

void TNewPwdDialog::ShowQuality(const QString& text, bool minLenInForce)
{
  // With a minimum of 8, "abc" shows 0 once the length is in force, and its strength while it is
  // not.
  imgBar->SetPercent(minLenInForce && text.size() < FMinLen ? 0 : GetPasswordStrength(text));
}

void TNewPwdDialog::edtPwdExit()
{
  ShowQuality(edtPwd->text(), true);
}

void TNewPwdDialog::btnShowClick()
{
  const QLineEdit::EchoMode mode = btnShow->isChecked() ? QLineEdit::Normal : QLineEdit::Password;
  edtPwd->setEchoMode(mode);
  edtRepPwd->setEchoMode(mode);
}

// The length is tested before the match, so one attempt gives at most one message, and the focus
// moves to the field to correct. An empty password skips the length rule, but with FConf the
// repeat field must then be empty as well.
bool TNewPwdDialog::CloseQuery()
{
  const QString pwd = edtPwd->text();
  const bool longEnough = pwd.isEmpty() || pwd.size() >= FMinLen;
  if (longEnough && (!FConf || pwd == edtRepPwd->text()))
    return true;
  if (!longEnough) {
    ErrorMessage(SafeFormat(DialogText("Minimum length of password is %u characters"), {FMinLen}));
    edtPwd->setFocus();
  } else {
    ErrorMessage(DialogText("Passwords do not match!"));
    edtRepPwd->setFocus();
  }
  return false;
}

void TNewPwdDialog::done(int result)
{
  // QDialog::accept ends in done, so this catches OK and Enter alike. Returning without the base
  // call keeps exec running; a cancel is not checked.
  if (result == QDialog::Accepted && !CloseQuery())
    return;
  QDialog::done(result);
}

bool TNewPwdDialog::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == edtPwd && event->type() == QEvent::FocusOut)
    edtPwdExit();
  // The event is passed on, as the field still needs its own FocusOut handling.
  return QDialog::eventFilter(watched, event);
}

void TNewPwdDialog::keyPressEvent(QKeyEvent* event)
{
  if (!HandleKitHintKey(this, event, true))
    QDialog::keyPressEvent(event);
}

// ------------------------------------------------------------------ wrappers

TModalResult InputPasswordEx(const QPoint& pos, const QString& title, const QString& prompt, bool showSkip, bool enc,
                             QString& pwd, int& encMode)
{
  TPasswordDialog dlg(MainForm());
  return dlg.Execute(pos, title, prompt, showSkip, enc, pwd, encMode);
}

TModalResult InputAnsiPasswordAt(const QPoint& pos, const QString& title, const QString& prompt, bool showSkip,
                                 QByteArray& pwd)
{
  QString text;
  // Fills the parameter only: with enc false the depth is neither shown nor changed.
  int encMode = EncModeAuto;
  const TModalResult r = InputPasswordEx(pos, title, prompt, showSkip, false, text, encMode);
  // Skip returns mrYes and leaves pwd as it was, so callers must look at the result and not at
  // pwd.
  if (r == TModalResult::mrOk)
    pwd = text.toUtf8();
  return r;
}

TModalResult InputAnsiPassword(const QString& title, const QString& prompt, bool showSkip, QByteArray& pwd)
{
  return InputAnsiPasswordAt(MainFormCenter, title, prompt, showSkip, pwd);
}

bool AskPasswordAt(const QPoint& pos, const QString& title, const QString& prompt, QString& pwd)
{
  int encMode = EncModeAuto;
  // Skip is not offered here, so a plain bool can tell the outcomes apart.
  return InputPasswordEx(pos, title, prompt, false, false, pwd, encMode) == TModalResult::mrOk;
}

bool AskAnsiPasswordAt(const QPoint& pos, const QString& title, const QString& prompt, QByteArray& pwd)
{
  return InputAnsiPasswordAt(pos, title, prompt, false, pwd) == TModalResult::mrOk;
}

bool InputNewPasswordAt(const QPoint& pos, const QString& title, QString& pwd, bool confirm, bool show, int minLen)
{
  TNewPwdDialog dlg(MainForm());
  return dlg.Execute(pos, title, pwd, confirm, show, minLen);
}

bool InputNewPassword(const QString& title, QString& pwd, bool confirm, bool show, int minLen)
{
  return InputNewPasswordAt(MainFormCenter, title, pwd, confirm, show, minLen);
}

bool InputNewAnsiPasswordAt(const QPoint& pos, const QString& title, QByteArray& pwd, bool confirm, bool show,
                            int minLen)
{
  QString text;
  // On cancel the caller's bytes stay untouched.
  if (!InputNewPasswordAt(pos, title, text, confirm, show, minLen))
    return false;
  pwd = text.toUtf8();
  return true;
}

bool InputNewAnsiPassword(const QString& title, QByteArray& pwd, bool confirm, bool show, int minLen)
{
  return InputNewAnsiPasswordAt(MainFormCenter, title, pwd, confirm, show, minLen);
}

bool QueryNewPasswordAt(const QPoint& pos, const QString& title, QString& pwd)
{
  // The 8 counts QString units before any conversion, so eight "ä" are long enough and become 16
  // bytes in UTF-8.
  return InputNewPasswordAt(pos, title, pwd, false, false, 8);
}

bool QueryNewAnsiPasswordAt(const QPoint& pos, const QString& title, QByteArray& pwd)
{
  return InputNewAnsiPasswordAt(pos, title, pwd, false, false, 8);
}
