#include "app/frm_glavni.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPalette>
#include <QPen>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>

#include <cstdio>

#include "app/icon.h"
#include "app/text_entry.h"
#include "common/clock.h"
#include "common/text8.h"

namespace lumaret {
namespace {

constexpr char kTitle[] = "Lumaret";
constexpr char kCrLf[] = "\r\n";

// The box shows one paragraph per log line; CR and LF inside a line show as their pictures.
QString Shown(std::string_view line) { return QString::fromStdString(Windows1250ToUtf8(line)); }

// The control pictures (U+2400 to U+2421) are small marks in the one font that has them
// (FreeMono, in its regular weight alone), light where their thin strokes are smoothed: larger,
// they read as well as the letters beside them.
constexpr double kPictureScale = 2.5;
constexpr double kPictureOutline = 0.8;

bool IsControlPicture(QChar c) { return c.unicode() >= 0x2400 && c.unicode() <= 0x2421; }

void InsertShown(QTextCursor& cursor, const QString& text) {
  QTextCharFormat picture;
  picture.setFontPointSize(kLogPointSize * kPictureScale);
  // No bold weight has them: a thin outline in the text's colour thickens the strokes instead.
  picture.setTextOutline(QPen(QGuiApplication::palette().text(), kPictureOutline));
  const QTextCharFormat plain;
  qsizetype start = 0;
  while (start < text.size()) {
    const bool pictures = IsControlPicture(text[start]);
    qsizetype end = start;
    while (end < text.size() && IsControlPicture(text[end]) == pictures) ++end;
    cursor.insertText(text.mid(start, end - start), pictures ? picture : plain);
    start = end;
  }
}

QFont LogFont() {
  if (QFontDatabase::families().contains("Fixedsys")) return QFont("Fixedsys", kLogPointSize);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(kLogPointSize);
  return font;
}

}  // namespace

QIcon LumaretIcon() {
  QIcon icon;
  for (const int scale : {1, 2, 3}) icon.addPixmap(QPixmap::fromImage(DrawLumaretIcon(scale)));
  return icon;
}

frmGlavni::frmGlavni() : m_txtLog(new QPlainTextEdit(this)) {
  setWindowTitle(kTitle);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kWindowWidth, kWindowHeight);
  setWindowIcon(LumaretIcon());

  m_txtLog->setObjectName("txtLog");
  m_txtLog->setGeometry(kLogLeft, kLogTop, kLogWidth, kLogHeight);
  m_txtLog->setReadOnly(true);
  m_txtLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_txtLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_txtLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m_txtLog->setFont(LogFont());
}

void frmGlavni::ShowCentred() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  show();
}

void frmGlavni::AppendToLog(std::string_view What) {
  QTextCursor cursor(m_txtLog->document());
  cursor.movePosition(QTextCursor::End);
  // The banner has no line end after its last line; a line appended after it starts its own.
  if (m_lineOpen) cursor.insertBlock();
  m_lineOpen = false;
  InsertShown(cursor, Shown(What));
  cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  m_txtLog->verticalScrollBar()->setValue(m_txtLog->verticalScrollBar()->maximum());

  QCoreApplication::processEvents();
}

void frmGlavni::Clear() {
  m_lineOpen = false;
  m_txtLog->clear();
}

void frmGlavni::SetLogText(std::string_view Text) {
  m_lineOpen = !Text.empty() && !Text.ends_with(kCrLf);
  QStringList shown;
  for (const std::string_view line : SplitLogText(Text)) shown.append(Shown(line));
  m_txtLog->clear();
  QTextCursor cursor(m_txtLog->document());
  InsertShown(cursor, shown.join('\n'));
}

void frmGlavni::ShowFatal(const std::string& message, const std::string& detail) {
  std::fputs((message + "\n").c_str(), stderr);
  if (!detail.empty()) std::fputs((detail + "\n").c_str(), stderr);
  std::fflush(stderr);
  QMessageBox::critical(isVisible() ? this : nullptr, kTitle, QString::fromStdString(message));
}

std::string frmGlavni::AskAbsoluteUrl() {
  QInputDialog dialog(this);
  dialog.setWindowTitle(kTitle);
  dialog.setLabelText("Absolute URL:");
  dialog.setTextValue(QString());
  bool givenUp = false;
  QTimer limit;
  limit.setSingleShot(true);
  connect(&limit, &QTimer::timeout, &dialog, [&] {
    givenUp = true;
    dialog.reject();
  });
  QTimer stopCheck;
  connect(&stopCheck, &QTimer::timeout, &dialog, [&] {
    if (!PromptStopRequested()) return;
    givenUp = true;
    dialog.reject();
  });
  limit.start(m_promptLimits.timeout);
  stopCheck.start(kWaitSlice);
  const bool ok = dialog.exec() == QDialog::Accepted;
  if (givenUp) {
    LogPromptCancelled(PromptStopRequested());
  } else if (!ok) {
    LogPromptCancelled(std::string("the operator cancelled it"));
  } else if (dialog.textValue().isEmpty()) {
    LogPromptCancelled(std::string("nothing was typed"));
  }
  return ok ? Windows1250FromUnicode(dialog.textValue()) : std::string();
}

void frmGlavni::closeEvent(QCloseEvent* event) {
  std::int16_t Cancel = 0;
  Form_Unload(Cancel);
  // Form_Unload leaves Cancel as it is, so the window always closes.
  if (Cancel != 0) {
    event->ignore();
  } else {
    event->accept();
  }
}

void frmGlavni::Form_Unload(std::int16_t& /*Cancel*/) {
  if (m_unload) m_unload();
}

}  // namespace lumaret
