// The program's window: a fixed 553 x 369 frame titled "Lumaret" whose only content is the log
// box txtLog. The log is given 8-bit Windows-1250 text, line ends CR LF, and shows it decoded,
// one line a block, with control characters made visible.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

#include "app/operator_front.h"

namespace lumaret {

inline constexpr int kWindowWidth = 553;
inline constexpr int kWindowHeight = 369;
inline constexpr int kLogLeft = 8;
inline constexpr int kLogTop = 8;
inline constexpr int kLogWidth = 537;
inline constexpr int kLogHeight = 353;
inline constexpr int kLogPointSize = 9;

// The window's own 16 x 16 icon, drawn in 16 colours.
QIcon LumaretIcon();

class frmGlavni : public QWidget, public OperatorFront {
  Q_OBJECT

 public:
  frmGlavni();

  // Places the window in the centre of its screen and shows it.
  void ShowCentred();

  void AppendToLog(std::string_view What) override;
  void Clear() override;
  void SetLogText(std::string_view Text) override;
  void ShowFatal(const std::string& message, const std::string& detail) override;
  std::string AskAbsoluteUrl() override;

  QPlainTextEdit* txtLog() const { return m_txtLog; }

  // Runs when the window is closed (Form_Unload): the owner closes the port there.
  void SetUnloadHandler(std::function<void()> handler) { m_unload = std::move(handler); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Closes the port; a Cancel it set would keep the window open, but it never sets it.
  void Form_Unload(std::int16_t& Cancel);

  QPlainTextEdit* m_txtLog;
  bool m_lineOpen = false;  // the last line shown has no line end yet (the banner's)
  std::function<void()> m_unload;
};

}  // namespace lumaret
