#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace pictavo {

// The program's artwork lives as SVG in the resources under :/app/art/<name>.svg.
// EnsureArtResources registers them (also for style sheets that name them).
// A missing picture gives a transparent image of the asked size.
void EnsureArtResources();
QImage RenderArt(const QString& name, QSize size);
QPixmap LoadArtPixmap(const QString& name, QSize size);
QIcon LoadArtIcon(const QString& name, QSize size);

}  // namespace pictavo
