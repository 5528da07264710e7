#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSize>

namespace pictavo {

// Icons of one size kept in order, addressed by index (the language flags,
// the list's icons).
class IconList : public QObject {
 public:
  IconList(QSize size, QObject* parent) : QObject(parent), m_size(size) {}

  QSize IconSize() const { return m_size; }
  int Count() const { return static_cast<int>(m_icons.size()); }
  void Add(const QPixmap& icon) { m_icons.append(icon); }
  void Clear() { m_icons.clear(); }
  // A null pixmap outside the list.
  QPixmap At(int index) const {
    return index >= 0 && index < m_icons.size() ? m_icons.at(index) : QPixmap();
  }

 private:
  QSize m_size;
  QList<QPixmap> m_icons;
};

}  // namespace pictavo
