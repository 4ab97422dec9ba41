/*
 * Lets the user pick one of the character codes 0 to 255 from a grid, with a hex field as a second
 * way to move the current cell. SelectChar builds the dialog, applies the caller's font, runs it
 * modally and reads the answer from the current cell, which is the only place the choice is kept.
 * Cells map to codes as row * 16 + column throughout, and SetGridFont relies on the constructor
 * having filled every cell.
 */
#include "ui/CharTableDialog.h"

#include "foundation/LangUtils.h"
#include "ui/DialogKit.h"
#include "ui/WindowUtils.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int CellSize = 20;

// Pads to two digits in capitals: 10 gives "0A", 160 gives "A0".
QString HexPair(int v)
{
  return QStringLiteral("%1").arg(v, 2, 16, QChar(u'0')).toUpper();
}

// Control characters have no picture: their cells stay empty.
QString CellText(int code)
{
  return code < 32 || (code >= 127 && code < 160) ? QString() : QString(QChar(code));
}

}  // namespace

TCharTableDialog::TCharTableDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      CharGrid(new QTableWidget(16, 16, this)),
      lbValue(new QLabel(QStringLiteral("Hex value:"), this)),
      leValue(new QLineEdit(this)),
      OKBtn(new QPushButton(QStringLiteral("Select"), this)),
      CancelBtn(new QPushButton(QStringLiteral("Cancel"), this))
{
  setObjectName(QStringLiteral("CharTableDialog"));
  setWindowTitle(QStringLiteral("Character table"));
  CharGrid->setObjectName(QStringLiteral("CharGrid"));
  CharGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  CharGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  CharGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CharGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Taken before any font change, so that SetGridFont can return to it when given an empty name.
  FDefFontName = CharGrid->font().family();
  QFont headerFont(FDefFontName);
  headerFont.setPointSize(8);
  for (int i = 0; i < 16; ++i) {
    auto* column = new QTableWidgetItem(HexPair(i));
    column->setFont(headerFont);
    CharGrid->setHorizontalHeaderItem(i, column);
    auto* row = new QTableWidgetItem(HexPair(16 * i));
    row->setFont(headerFont);
    CharGrid->setVerticalHeaderItem(i, row);
  }
  const int cell = ScaleForForm(CellSize, this);
  // The minimum goes first because resizeSection will not go below it.
  for (QHeaderView* h : {CharGrid->horizontalHeader(), CharGrid->verticalHeader()}) {
    h->setMinimumSectionSize(cell);
    h->setDefaultSectionSize(cell);
    for (int i = 0; i < 16; ++i)
      h->resizeSection(i, cell);
    h->setSectionResizeMode(QHeaderView::Fixed);
  }
  CharGrid->verticalHeader()->setFixedWidth(cell + ScaleForForm(6, this));
  CharGrid->horizontalHeader()->setFixedHeight(cell);
  // With the scroll bars off the widget must hold all 16 cells, the header and the frame on both
  // sides. Unscaled, the height is 20 + 16 * 20 = 340 plus the frame.
  const int frame = 2 * CharGrid->frameWidth();
  CharGrid->setFixedSize(CharGrid->verticalHeader()->width() + 16 * cell + frame,
                         CharGrid->horizontalHeader()->height() + 16 * cell + frame);
  for (int code = 0; code < 256; ++code) {
    auto* cell = new QTableWidgetItem(CellText(code));
    cell->setTextAlignment(Qt::AlignCenter);
    CharGrid->setItem(code / 16, code % 16, cell);
  }
  CharGrid->setCurrentCell(0, 0);
  lbValue->setBuddy(leValue);
  leValue->setObjectName(QStringLiteral("leValue"));
  leValue->setMaxLength(4);
  leValue->setFixedWidth(60);
  // Buttons in a dialog are auto-default by themselves; left so, a focused Cancel would take Enter
  // from Select.
  for (QPushButton* b : {OKBtn, CancelBtn})
    b->setAutoDefault(false);
  OKBtn->setDefault(true);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(lbValue);
  bottom->addWidget(leValue);
  bottom->addStretch();
  bottom->addWidget(OKBtn);
  bottom->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CharGrid);
  layout->addLayout(bottom);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(leValue, &QLineEdit::textChanged, this, &TCharTableDialog::leValueChange);
  connect(CharGrid, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdFitWorkArea, DialogsDomain);
  // Gives the cells the default face at 8 points, for a caller that never sets a font.
  SetGridFont(QString());
}

void TCharTableDialog::SetGridFont(const QString& fontName)
{
  QFont f(fontName.isEmpty() ? FDefFontName : fontName);
  f.setPointSize(8);
  f.setStyle(QFont::StyleNormal);
  f.setBold(false);
  for (int code = 0; code < 256; ++code)
    CharGrid->item(code / 16, code % 16)->setFont(f);
}

// Qt reports -1 when there is no current cell; qMax turns that into 0. Row 4, column 1 gives 65,
// "A".
QChar TCharTableDialog::CurrentChar() const
{
  const int row = qMax(0, CharGrid->currentRow()), column = qMax(0, CharGrid->currentColumn());
  return QChar(row * 16 + column);
}

// Runs at each change of the text. "$41" loses its "$", reads as 65 and selects row 4, column 1.
// Empty or non-hex text, and values above FF such as "1FF", leave the current cell where it was.
void TCharTableDialog::leValueChange()
{
  QString text = leValue->text().trimmed();
  if (text.startsWith(u'$'))
    text.remove(0, 1);
  bool ok = false;
  const int value = text.toInt(&ok, 16);
  if (ok && value >= 0 && value <= 0xFF)
    CharGrid->setCurrentCell(value / 16, value % 16);
}

QChar SelectChar(const QPoint& pos, const QString& fontName)
{
  // Built before the check below, which needs its window title for the log.
  TCharTableDialog dlg(MainForm());
  if (!KitDialogMayShow(dlg.windowTitle()))
    return QChar(0);
  dlg.SetGridFont(fontName);
  SetFormPosition(&dlg, pos, false);
  if (dlg.exec() != QDialog::Accepted)
    return QChar(0);
  return dlg.CurrentChar();
}
