#include "app/frm_glavni.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScrollBar>
#include <QTimer>
#include <memory>

#include "app/settings.h"

// Fontconfig keeps the patterns Qt's font lookup makes until the process ends; that is the
// library's cache, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace lumaret {
namespace {

class FrmGlavniTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "frm_glavni_test";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QApplication>(argc, argv);
  }
  // Before the program's end: with the network library loaded, Qt's font cache would otherwise
  // outlive the storage it is freed through.
  static void TearDownTestSuite() { app.reset(); }
  static inline std::unique_ptr<QApplication> app;
  frmGlavni m_form;
};

TEST_F(FrmGlavniTest, WindowIsTitledLumaretAndCannotBeResizedOrMaximised) {
  const QSize size = m_form.size();
  m_form.resize(size * 2);
  EXPECT_EQ(m_form.size(), size);
  EXPECT_EQ(m_form.windowTitle(), "Lumaret");
  EXPECT_FALSE(m_form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(m_form.windowIcon().isNull());
}

TEST_F(FrmGlavniTest, LogShowsItsNewestLineAndTakesNoTyping) {
  m_form.Clear();
  QPlainTextEdit* txtLog = m_form.txtLog();
  for (int i = 0; i < 200; ++i) m_form.AppendToLog("line " + std::to_string(i));
  // Scrolled to the end, where the newest line is.
  const QScrollBar* vertical = txtLog->verticalScrollBar();
  EXPECT_GT(vertical->maximum(), 0);
  EXPECT_EQ(vertical->value(), vertical->maximum());

  const QString shown = txtLog->toPlainText();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QApplication::sendEvent(txtLog, &key);
  EXPECT_EQ(txtLog->toPlainText(), shown);
}

TEST_F(FrmGlavniTest, BannerIsExactlyThreeLinesWithoutTrailingLineEnd) {
  const std::string banner = Banner(kDefaultHome);
  EXPECT_EQ(banner,
            "Lumaret beta 2 by the Lumaret developers\r\nReleased on 22 December 2026\r\n"
            "https://lumaret.invalid/");
  m_form.SetLogText(banner);
  EXPECT_EQ(m_form.txtLog()->toPlainText(),
            "Lumaret beta 2 by the Lumaret developers\nReleased on 22 December 2026\n"
            "https://lumaret.invalid/");
  EXPECT_EQ(m_form.txtLog()->document()->blockCount(), 3);
}

TEST_F(FrmGlavniTest, AppendToLogAddsOneLineEach) {
  m_form.Clear();
  m_form.AppendToLog("RECEIVED: GET http://a/");
  m_form.AppendToLog("");
  m_form.AppendToLog("x\x04y\r\xE8");
  // Control characters are shown as their pictures, the 8-bit letters decoded.
  EXPECT_EQ(m_form.txtLog()->toPlainText(),
            QString::fromUtf8("RECEIVED: GET http://a/\n\nx\u2404y\u240D\u010D\n"));

  m_form.Clear();
  EXPECT_EQ(m_form.txtLog()->toPlainText(), "");
}

TEST_F(FrmGlavniTest, LineAfterTheBannerStartsItsOwnLine) {
  m_form.SetLogText(Banner("h"));
  m_form.AppendToLog("WARNING: w");
  m_form.AppendToLog("next");
  EXPECT_EQ(m_form.txtLog()->toPlainText().toStdString(),
            QString::fromStdString(Banner("h")).replace("\r\n", "\n").toStdString() +
                "\nWARNING: w\nnext\n");
}

TEST_F(FrmGlavniTest, FatalMessageIsACriticalBoxCaptionedLumaretWithOk) {
  QString text, caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  // The box is modal: look at it, then dismiss it, from the loop it runs.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    text = box->text();
    caption = box->windowTitle();
    icon = box->icon();
    buttons = box->standardButtons();
    box->accept();
  });
  poll.start(10);
  m_form.ShowFatal("Invalid protocol chosen! Check your ConfigB2.ini file.", "for stderr only");
  EXPECT_EQ(text, "Invalid protocol chosen! Check your ConfigB2.ini file.");
  EXPECT_EQ(caption, "Lumaret");
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(buttons, QMessageBox::Ok);
}

TEST_F(FrmGlavniTest, PromptTakesTheTypedTextAsWindows1250AndCancelGivesEmpty) {
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    QString caption, label;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      caption = dialog->windowTitle();
      label = dialog->labelText();
      dialog->setTextValue(QString::fromUtf8("http://a/\u010D"));
      accept ? dialog->accept() : dialog->reject();
    });
    poll.start(10);
    m_form.Clear();
    EXPECT_EQ(m_form.AskAbsoluteUrl(), accept ? "http://a/\xE8" : "");
    EXPECT_EQ(caption, "Lumaret");
    EXPECT_EQ(label, "Absolute URL:");
    EXPECT_EQ(m_form.txtLog()->toPlainText().toStdString(),
              accept ? "" : "PROMPT CANCELLED: the operator cancelled it\n");
  }
}

TEST_F(FrmGlavniTest, PromptGivesUpAtItsLimitOrOnAStop) {
  struct Case {
    const char* name;
    bool stop;
    const char* logged;
  };
  const Case cases[] = {
      {"nobody answers", false, "PROMPT CANCELLED: no answer within 1 s"},
      {"a stop signal", true, "PROMPT CANCELLED: Lumaret is ending"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_form.SetPromptLimits({std::chrono::seconds(1), [&] { return c.stop; }, nullptr});
    m_form.Clear();
    EXPECT_EQ(m_form.AskAbsoluteUrl(), "");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog is gone";
    EXPECT_EQ(m_form.txtLog()->toPlainText().toStdString(), std::string(c.logged) + "\n");
  }
}

TEST_F(FrmGlavniTest, ClosingRunsTheUnloadHandler) {
  int unloads = 0;
  m_form.SetUnloadHandler([&] { ++unloads; });
  m_form.show();
  EXPECT_TRUE(m_form.close());
  EXPECT_EQ(unloads, 1);
}

}  // namespace
}  // namespace lumaret
