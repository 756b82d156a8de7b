#include "pos/windows/bills/FormReceiptPreview.h"

#include "foundation/Qorvlocale.h"
#include "pos/bills/TilloraReceiptPreview.h"

#include <QFontDatabase>
#include <QPalette>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 460;
constexpr int kHeight = 640;
// The paper roll's colours, so the preview reads as a receipt. Given as a palette: a style sheet
// of its own made the style keep rules for each preview's paper long after it was gone.
constexpr QRgb kPaper = 0xFFFFFEF8;
constexpr QRgb kPrint = 0xFF202020;

}  // namespace

TFormReceiptPreview::TFormReceiptPreview(CQorvFormContext& context, QWidget* owner)
    : TQorvFormBaseDialog(context, "FormReceiptPreview", owner),
      m_Paper(new QPlainTextEdit(GetClient())) {
  EnterAccepts = true;
  resize(kWidth, kHeight);
  SetCaption(Translate("Tillora->Receipt preview"));
  SetStatusText(Translate("Tillora->No receipt printer is set up: this is what it would print."));
  m_Paper->setObjectName("MemoReceipt");
  m_Paper->setReadOnly(true);
  m_Paper->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_Paper->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  QPalette palette = m_Paper->palette();
  palette.setColor(QPalette::Base, QColor::fromRgba(kPaper));
  palette.setColor(QPalette::Text, QColor::fromRgba(kPrint));
  m_Paper->setPalette(palette);
  auto* layout = new QVBoxLayout(GetClient());
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(m_Paper);
}

void TFormReceiptPreview::AddJob(const std::string& bytes) {
  for (const std::string& line : RenderReceiptLines(bytes, CQorvLocale::GetLanguageCodePage()))
    m_Paper->appendPlainText(QString::fromStdString(line));
}

std::string TFormReceiptPreview::GetText() const {
  return m_Paper->toPlainText().toStdString();
}

void ShowReceiptPreview(CQorvFormContext& context, QWidget* owner, const std::string& bytes) {
  auto* preview = owner->findChild<TFormReceiptPreview*>();
  if (!preview || !preview->isVisible()) {
    preview = new TFormReceiptPreview(context, owner);  // frees itself
    preview->setWindowModality(Qt::ApplicationModal);
    preview->show();
  }
  preview->AddJob(bytes);
}
