#include "app/art_loader.h"

#include <QPainter>
#include <QSvgRenderer>

// The resources sit in a static library: nothing would pull them in otherwise.
static void InitArtResources() { Q_INIT_RESOURCE(resources); }

namespace pictavo {

void EnsureArtResources() {
  static const bool done = (InitArtResources(), true);
  (void)done;
}

QImage RenderArt(const QString& name, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  EnsureArtResources();
  QSvgRenderer renderer(QStringLiteral(":/app/art/%1.svg").arg(name));
  if (!renderer.isValid()) return image;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  return image;
}

QPixmap LoadArtPixmap(const QString& name, QSize size) {
  return QPixmap::fromImage(RenderArt(name, size));
}

QIcon LoadArtIcon(const QString& name, QSize size) {
  // Two sizes so the icon stays crisp on a doubled screen.
  QIcon icon;
  icon.addPixmap(LoadArtPixmap(name, size));
  icon.addPixmap(LoadArtPixmap(name, size * 2));
  return icon;
}

}  // namespace pictavo
