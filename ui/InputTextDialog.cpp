/*
 * Asks for one line of text in a modal dialog, with earlier texts offered in a combo box. Those
 * entries come from an ini section through LoadFromIni or from the caller's list through
 * AskTextWithHistory, and must be in the box before Execute, which styles it by whether there are
 * any. On OK, Execute returns the text and updates the box's entries; AskTextWithHistory then
 * copies them back to the caller's list, while the destructor handles the ini section.
 */
#include "ui/InputTextDialog.h"

#include "foundation/LangUtils.h"
#include "ui/CharTableDialog.h"
#include "ui/DialogKit.h"
#include "ui/ListControls.h"
#include "ui/WindowUtils.h"

#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Limits how many rows the open list shows at once, not how many entries it holds.
constexpr int MaxEntries = 15;

// A drop-down with completion while there are entries, else a simple box.
void StyleByEntries(QComboBox* box)
{
  SetComboStyle(box, box->count() > 0 ? TComboStyle::csDropDown : TComboStyle::csSimple);
  if (box->completer())
    box->completer()->setCompletionMode(QCompleter::InlineCompletion);
}

}  // namespace

TInputTextDialog::TInputTextDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      Descriptor(new QLabel(this)),
      TextFeld(new QComboBox(this)),
      CharTabBtn(new QPushButton(QStringLiteral("Character table"), this)),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      CancelBtn(new QPushButton(QStringLiteral("Cancel"), this))
{
  setObjectName(QStringLiteral("InputTextDialog"));
  setWindowTitle(QStringLiteral("Edit text"));
  Descriptor->setObjectName(QStringLiteral("Descriptor"));
  Descriptor->setTextFormat(Qt::PlainText);
  Descriptor->setProperty("tn_notranslate", true);  // the caller's text comes translated
  TextFeld->setObjectName(QStringLiteral("TextFeld"));
  TextFeld->setMaxVisibleItems(MaxEntries);
  TextFeld->setEditable(true);
  TextFeld->setInsertPolicy(QComboBox::NoInsert);
  TextFeld->setMinimumWidth(300);
  SetComboStyle(TextFeld, TComboStyle::csSimple);
  // lineEdit() is null until the box is editable, so the filter has to come after
  // setEditable(true).
  TextFeld->lineEdit()->installEventFilter(this);
  Descriptor->setBuddy(TextFeld);
  for (QPushButton* b : {CharTabBtn, OKBtn, CancelBtn})
    b->setAutoDefault(false);
  OKBtn->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CharTabBtn);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Descriptor);
  layout->addWidget(TextFeld);
  layout->addLayout(buttons);

  connect(CharTabBtn, &QPushButton::clicked, this, &TInputTextDialog::CharTabBtnClick);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdFitWorkArea, DialogsDomain);
  adjustSize();
  // The natural width of the finished form, which Execute uses as its lower limit.
  FDefWidth = width();
}

TInputTextDialog::~TInputTextDialog()
{
  SaveKitComboHistory(FIniName, FIniSection, TextFeld);
}

void TInputTextDialog::LoadFromIni(const QString& iniName, const QString& iniSection)
{
  FIniName = iniName;
  FIniSection = iniSection;
  if (FIniName.isEmpty() || FIniSection.isEmpty())
    return;
  LoadComboHistory(FIniName, FIniSection, TextFeld, -1, false);
  StyleByEntries(TextFeld);
}

bool TInputTextDialog::Execute(const QPoint& pos, const QString& titel, const QString& desc, bool showTable,
                               const QString& fontName, QString& text)
{
  if (!KitDialogMayShow(titel.isEmpty() ? windowTitle() : titel))
    return false;
  if (!titel.isEmpty())
    setWindowTitle(titel);
  Descriptor->setText(desc);
  CharTabBtn->setVisible(showTable);
  if (!fontName.isEmpty())
    TextFeld->setFont(QFont(fontName));
  // Entries may have been added since construction. The text is set after that, because adding
  // items to an empty box makes the first one current.
  StyleByEntries(TextFeld);
  TextFeld->setEditText(text);
  TextFeld->setToolTip(desc);
  // Text width plus a margin plus everything beside the field: 500 for the text, 20 for the margin
  // and a 340 form around a 320 field give 540. The form is resized before it is positioned, so
  // that the placement sees the final size.
  const int wanted = GetTextWidth(text, TextFeld->font()) + ScaleForForm(20, this) + width() - TextFeld->width();
  resize(qMax(FDefWidth, wanted), sizeHint().height());
  SetFormPosition(this, pos, false);
  TextFeld->setFocus();
  if (exec() != QDialog::Accepted)
    return false;
  // Reached only on OK; after Cancel the caller's text is as it was.
  text = TextFeld->currentText();
  UpdateComboMru(TextFeld, text);
  return true;
}

void TInputTextDialog::CharTabBtnClick()
{
  // A zero character means nothing was picked; the focus returns to the field either way.
  const QChar c = SelectChar(GetTopRightPos(CharTabBtn), TextFeld->font().family());
  if (c != QChar(0))
    AppendEditText(TextFeld->lineEdit(), QString(c));
  TextFeld->setFocus();
}

bool TInputTextDialog::eventFilter(QObject* watched, QEvent* event)
{
  // Enter and Escape are taken before the edit field sees them, and returning true keeps them from
  // being handled a second time.
  if (watched == TextFeld->lineEdit() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
      reject();
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      accept();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TInputTextDialog::keyPressEvent(QKeyEvent* event)
{
  if (!HandleKitHintKey(this, event, false))
    QDialog::keyPressEvent(event);
}

bool AskTextWithHistory(const QPoint& pos, const QString& titel, const QString& desc, bool showTable,
                        const QString& fontName, QStringList* history, bool sorted, QString& text)
{
  TInputTextDialog dlg(MainForm());
  if (history) {
    // The dialog gets a copy, so neither sorting nor a Cancel touches the caller's list. After OK
    // that list takes over the box's entries in the box's order.
    QStringList entries = *history;
    if (sorted)
      entries.sort(Qt::CaseInsensitive);
    dlg.TextFeld->addItems(entries);
  }
  if (!dlg.Execute(pos, titel, desc, showTable, fontName, text))
    return false;
  if (history) {
    history->clear();
    for (int i = 0; i < dlg.TextFeld->count(); ++i)
      history->append(dlg.TextFeld->itemText(i));
  }
  return true;
}

bool AskText(const QPoint& pos, const QString& titel, const QString& desc, bool showTable, QString& text)
{
  // An empty font name keeps the field's font, and a null history means there are no entries to
  // offer.
  return AskTextWithHistory(pos, titel, desc, showTable, QString(), nullptr, false, text);
}
