// The window on a real (virtual) X server, as an operator sees it: the control characters of the
// log (EOT of a "1.9" request block, ESC, DEL ...) show as their control pictures, never as the
// empty box of a missing glyph, with the fonts the install script brings. Run under xvfb-run; a
// screenshot of the screen is left beside the test for a human eye.
#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QGlyphRun>
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QScreen>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>

#include <memory>
#include <string>

#include "app/frm_glavni.h"

// The system's D-Bus and fontconfig libraries keep caches to the end of the program.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}

namespace lumaret {
namespace {

class WindowSymbolsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "window_symbols_test";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() { app.reset(); }
  static inline std::unique_ptr<QApplication> app;
};

// Every byte the log shows as a picture: 0x00 to 0x1F but the tab, and 0x7F.
std::string ControlBytes() {
  std::string bytes;
  for (int c = 0; c < 0x20; ++c) {
    if (c != '\t') bytes += static_cast<char>(c);
  }
  return bytes + '\x7F';
}

void ShowAndSettle(QWidget& window) {
  window.show();
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 500 || (!window.windowHandle()->isExposed() && clock.elapsed() < 10000))
    QApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST_F(WindowSymbolsTest, ControlPicturesAreDrawnNotBoxes) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under xvfb-run";
  frmGlavni form;
  form.SetLogText("Lumaret beta 2\r\nsymbols");
  form.AppendToLog("RECEIVED: \x04");
  form.AppendToLog("RECEIVED: " + ControlBytes());
  form.ShowCentred();
  ShowAndSettle(form);

  const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
  ASSERT_FALSE(screen.isNull());
  EXPECT_TRUE(screen.save(QStringLiteral(LUMARET_TEST_OUTPUT_DIR "/window-symbols.png")));

  // The glyphs of the log's lines in the log box's font, fallbacks included, as the box lays them
  // out: glyph 0 is the missing glyph's box, in every font.
  const QTextDocument* document = form.txtLog()->document();
  int pictures = 0;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    QTextLayout layout(text, form.txtLog()->font());
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    QString fonts;
    for (const QGlyphRun& run : layout.glyphRuns()) {
      fonts += run.rawFont().familyName() + " ";
      for (const quint32 glyph : run.glyphIndexes())
        EXPECT_NE(glyph, 0u) << "a missing glyph in \"" << text.toStdString() << "\"";
    }
    for (const QChar c : text) {
      if (c.unicode() < 0x2400 || c.unicode() > 0x2421) continue;
      ++pictures;
      bool covered = false;
      for (const QGlyphRun& run : layout.glyphRuns())
        covered = covered || run.rawFont().supportsCharacter(c);
      EXPECT_TRUE(covered) << "U+" << std::hex << static_cast<int>(c.unicode()) << " is in none of "
                           << fonts.toStdString();
    }
  }
  EXPECT_EQ(pictures, 1 + static_cast<int>(ControlBytes().size()));
}

}  // namespace
}  // namespace lumaret
