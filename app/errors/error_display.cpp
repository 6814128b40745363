#include "app/errors/error_display.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>

#include "app/errors/error_context.h"
#include "app/errors/error_diagnosis.h"
#include "runtime/exceptions.h"

namespace error_display {

namespace {

// The explanation as the box's informative text: paragraphs of escaped rich text, so that no
// typed text is read as markup.
QString RichParagraphs(const QString& plain) {
  QString rich;
  for (const QString& paragraph : plain.split("\n\n", Qt::SkipEmptyParts)) {
    rich += "<p>" + paragraph.toHtmlEscaped() + "</p>";
  }
  return rich;
}

void ShowMessageBox(const Report& report) {
  QMessageBox box(report.notice ? QMessageBox::Information : QMessageBox::Critical,
                  QApplication::applicationDisplayName(), report.text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  if (!report.explanation.isEmpty()) {
    box.setInformativeText(RichParagraphs(report.explanation));
  }
  box.exec();
}

// A display of the message alone, installed through Replace.
struct MessageOnly {
  Display display;
  void operator()(const Report& report) const { display(report.text); }
};

// A whole-report display handed out through Replace, so that handing it back restores it whole.
struct WholeReport {
  ReportDisplay display;
  void operator()(const QString& message) const { display({message, {}}); }
};

ReportDisplay& Current() {
  static ReportDisplay display = ShowMessageBox;
  return display;
}

}  // namespace

ReportDisplay ReplaceReport(ReportDisplay display) {
  ReportDisplay previous = std::move(Current());
  Current() = display ? std::move(display) : ReportDisplay(ShowMessageBox);
  return previous;
}

Display Replace(Display display) {
  ReportDisplay previous;
  if (!display) {
    previous = ReplaceReport(nullptr);
  } else if (const auto* whole = display.target<WholeReport>()) {
    previous = ReplaceReport(whole->display);
  } else {
    previous = ReplaceReport(MessageOnly{std::move(display)});
  }
  if (const auto* alone = previous.target<MessageOnly>()) {
    return alone->display;
  }
  return WholeReport{std::move(previous)};
}

void ShowReport(const Report& report) {
  Current()(report);
}

void ShowMessage(const QString& message) {
  ShowReport({message, {}});
}

void Show(const std::exception& error) {
  Report report;
  if (auto* own = dynamic_cast<const Exception*>(&error)) {
    report.text = QString::fromStdString(own->Message());
  } else {
    report.text = QString::fromUtf8(error.what());
  }
  report.explanation = ExplanationText(Diagnose(error, ErrorContext::Take()));
  report.notice = dynamic_cast<const Notice*>(&error) != nullptr;
  ShowReport(report);
}

}  // namespace error_display
