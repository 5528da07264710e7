#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "imaging/shadow_halo.h"

namespace pictavo {

// The soft halo behind a frameless form: a translucent, click-through tool
// window 16 pixels larger on every side, kept over the form (it is fully
// transparent under the form's shape) and following its moves, resizes,
// window state and visibility through an event filter on the form.
class FormShadow : public QWidget {
  Q_OBJECT

 public:
  // 0x00BBGGRR: red 74, green 121, blue 161.
  static constexpr uint32_t kDefaultColour = 10582346;

  // Null where the windowing system does not let a program place its own
  // windows (a Wayland session) or would not blend a translucent one (X11
  // without a compositing manager): the form then simply has no shadow.
  static std::unique_ptr<FormShadow> CreateFor(QWidget* form, uint32_t colour = kDefaultColour);
  static bool CanCastShadows();

  explicit FormShadow(QWidget* form);
  ~FormShadow() override;

  // Follows form from now on; null detaches.
  void Attach(QWidget* form);
  void SetShown(bool shown);
  void SetColour(uint32_t colour);
  uint32_t Colour() const { return m_colour; }

  const QImage& Halo() const { return m_image; }
  // How often the halo's shape was computed; moves and colour changes do not.
  int RebuildCount() const { return m_rebuilds; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Follow();
  void RebuildIfNeeded();
  void TakeHaloIntoImage();

  QPointer<QWidget> m_form;
  bool m_shown = false;
  bool m_dirty = true;
  uint32_t m_colour = 0;
  ShadowHalo m_halo;
  QImage m_image;
  int m_rebuilds = 0;
  bool m_followPending = false;
};

}  // namespace pictavo
