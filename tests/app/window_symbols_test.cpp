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

#include <algorithm>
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

  // The glyphs of the log's lines in the log box's fonts and formats, fallbacks included, as the
  // box laid them out: glyph 0 is the missing glyph's box, in every font.
  const QTextDocument* document = form.txtLog()->document();
  int pictures = 0;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    QTextLayout layout(text, form.txtLog()->font());
    layout.setFormats(block.textFormats());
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

// The ink of the character at position in the log's first line, as the box draws it: the height
// of its inked rows and its darkest grey (0 black, 255 white).
struct Ink {
  int height = 0;
  int darkest = 255;
};

Ink InkAt(const QImage& view, QPlainTextEdit& box, int position) {
  QTextCursor cursor(box.document());
  cursor.setPosition(position);
  const QRect before = box.cursorRect(cursor);
  cursor.setPosition(position + 1);
  const int right = box.cursorRect(cursor).left();
  const int background = qGray(view.pixel(before.left() + 1, 1));
  Ink ink;
  int top = -1;
  int bottom = -1;
  for (int y = before.top(); y <= before.bottom(); ++y) {
    for (int x = before.left(); x < right; ++x) {
      const int grey = qGray(view.pixel(x, y));
      if (background - grey < 64) continue;
      ink.darkest = std::min(ink.darkest, grey);
      if (top < 0) top = y;
      bottom = y;
    }
  }
  ink.height = top < 0 ? 0 : bottom - top + 1;
  return ink;
}

TEST_F(WindowSymbolsTest, ControlPicturesAreAsDarkAsTheTextAndAsTallAsACapital) {
  frmGlavni form;
  form.AppendToLog("E\x04\x1B");
  ShowAndSettle(form);
  QPlainTextEdit& box = *form.txtLog();
  const QImage view = box.viewport()->grab().toImage();
  view.save(QStringLiteral(LUMARET_TEST_OUTPUT_DIR "/window-symbols-log.png"));
  const Ink capital = InkAt(view, box, 0);
  ASSERT_GT(capital.height, 4) << "no capital E drawn";
  for (const int position : {1, 2}) {
    SCOPED_TRACE(position);
    const Ink symbol = InkAt(view, box, position);
    EXPECT_GE(symbol.height, capital.height);
    EXPECT_LE(symbol.darkest, capital.darkest + 32);
  }
}

}  // namespace
}  // namespace lumaret
