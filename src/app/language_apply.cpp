/*
 * Applies one section of a language pack to a window and supplies the font, Qt translation and
 * flag images that go with a language. ApplyWindowSection walks the section's lines; each line's
 * component is looked up breadth first below the window. ApplyLine then turns the pack's property
 * name into a call on the matching widget type, falling back to any writable Qt property of
 * string, string-list or integer type. Every line ends as applied, unknown component, unknown
 * property or bad integer, and the counts are returned instead of stopping. InstallQtTranslation
 * replaces its own application translator on each call.
 */
#include "app/language_apply.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextEdit>
#include <QTranslator>
#include <QTreeWidget>
#include <QWidget>
#include <memory>

namespace pictavo {

namespace {

enum class Outcome { Applied, UnknownProperty, BadInteger };

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

QStringList ToQtList(const std::string& value) {
  QStringList lines;
  for (const std::string& part : SplitPackList(value)) lines << ToQt(part);
  return lines;
}

// Whether the objects under this one belong to another window: a dialog or
// preview parented to the window has components of its own, often of the same
// names. Popup menus are part of their window.
bool IsOtherWindow(const QObject* object) {
  const auto* widget = qobject_cast<const QWidget*>(object);
  // Popup menus are top-level widgets in Qt, so they are excluded by type.
  return widget && widget->isWindow() && !qobject_cast<const QMenu*>(widget);
}

// The component of that name nearest to the window, breadth first.
QObject* FindComponent(QWidget* window, const QString& name) {
  QList<QObject*> level = window->children();
  while (!level.isEmpty()) {
    QList<QObject*> next;
    for (QObject* object : level) {
      // Names match without regard to case; the first match on the shallowest level wins, and a
      // dialog itself can match while its children are skipped.
      if (object->objectName().compare(name, Qt::CaseInsensitive) == 0) return object;
      if (!IsOtherWindow(object)) next += object->children();
    }
    level = std::move(next);
  }
  return nullptr;
}

// A property of the object's class, matched without regard to letter case.
QMetaProperty FindQtProperty(const QObject* object, const QString& name) {
  const QMetaObject* meta = object->metaObject();
  for (int i = 0; i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    if (name.compare(QLatin1String(property.name()), Qt::CaseInsensitive) == 0) return property;
  }
  return QMetaProperty();
}

bool SetNamedString(QObject* object, const char* name, const QString& value) {
  const QMetaProperty property = FindQtProperty(object, QLatin1String(name));
  // Only a writable string property of that name is written; false sends the caller on to its next
  // choice.
  if (!property.isValid() || !property.isWritable() ||
      property.metaType().id() != QMetaType::QString)
    return false;
  return property.write(object, value);
}

Outcome SetCaption(QObject* target, bool isWindow, const QString& value) {
  auto* widget = qobject_cast<QWidget*>(target);
  // The window's own caption is its title; other targets try group-box and menu titles, then a
  // text property, and a child that is itself a window falls back to its title.
  if (isWindow && widget) {
    widget->setWindowTitle(value);
  } else if (auto* group = qobject_cast<QGroupBox*>(target)) {
    group->setTitle(value);
  } else if (auto* menu = qobject_cast<QMenu*>(target)) {
    menu->setTitle(value);
  } else if (!SetNamedString(target, "text", value)) {
    if (!widget || !widget->isWindow()) return Outcome::UnknownProperty;
    widget->setWindowTitle(value);
  }
  return Outcome::Applied;
}

Outcome SetText(QObject* target, const QString& value) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) {
    plain->setPlainText(value);
  } else if (auto* rich = qobject_cast<QTextEdit*>(target)) {
    rich->setPlainText(value);
  } else if (auto* combo = qobject_cast<QComboBox*>(target)) {
    // Only an editable combo box has edit text; any other combo box reports the property as
    // unknown.
    if (!combo->isEditable()) return Outcome::UnknownProperty;
    combo->setEditText(value);
  } else if (!SetNamedString(target, "text", value)) {
    return Outcome::UnknownProperty;
  }
  return Outcome::Applied;
}

Outcome SetItems(QObject* target, const QStringList& lines) {
  if (auto* combo = qobject_cast<QComboBox*>(target)) {
    // Replacing entries is no choice of the user: no change handler runs.
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(lines);
  } else if (auto* list = qobject_cast<QListWidget*>(target)) {
    // The list widget is blocked the same way; text edits get the lines joined with newlines.
    const QSignalBlocker blocker(list);
    list->clear();
    list->addItems(lines);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) {
    plain->setPlainText(lines.join(QLatin1Char('\n')));
  } else if (auto* rich = qobject_cast<QTextEdit*>(target)) {
    rich->setPlainText(lines.join(QLatin1Char('\n')));
  } else {
    return Outcome::UnknownProperty;
  }
  return Outcome::Applied;
}

Outcome SetColumns(QObject* target, const QStringList& parts) {
  if (auto* tree = qobject_cast<QTreeWidget*>(target)) {
    // Names beyond the column count are ignored and columns without a name keep their headers;
    // tables get header items created where none exist.
    for (int i = 0; i < tree->columnCount() && i < parts.size(); ++i)
      tree->headerItem()->setText(i, parts[i]);
  } else if (auto* table = qobject_cast<QTableWidget*>(target)) {
    for (int i = 0; i < table->columnCount() && i < parts.size(); ++i) {
      if (!table->horizontalHeaderItem(i))
        table->setHorizontalHeaderItem(i, new QTableWidgetItem());
      table->horizontalHeaderItem(i)->setText(parts[i]);
    }
  } else {
    return Outcome::UnknownProperty;
  }
  return Outcome::Applied;
}

Outcome SetGeometryPart(QObject* target, const QString& name, int value) {
  auto* widget = qobject_cast<QWidget*>(target);
  if (!widget) return Outcome::UnknownProperty;
  // Only the named edge or size changes: Width 200 on a widget at 10,20 sized 100x30 gives 10,20
  // sized 200x30. Any name other than Left, Top or Width sets the height, and ApplyLine sends only
  // Height here.
  QRect rect = widget->geometry();
  if (name.compare(QLatin1String("Left"), Qt::CaseInsensitive) == 0) {
    rect.moveLeft(value);
  } else if (name.compare(QLatin1String("Top"), Qt::CaseInsensitive) == 0) {
    rect.moveTop(value);
  } else if (name.compare(QLatin1String("Width"), Qt::CaseInsensitive) == 0) {
    rect.setWidth(value);
  } else {
    rect.setHeight(value);
  }
  widget->setGeometry(rect);
  return Outcome::Applied;
}

Outcome SetQtProperty(QObject* target, const QString& name, const std::string& value) {
  const QMetaProperty property = FindQtProperty(target, name);
  if (!property.isValid() || !property.isWritable()) return Outcome::UnknownProperty;
  // String and string-list values are written as given, integers only after ParsePackInteger
  // accepts them; other property types are not set.
  switch (property.metaType().id()) {
    case QMetaType::QString:
      property.write(target, ToQt(value));
      return Outcome::Applied;
    case QMetaType::QStringList:
      property.write(target, ToQtList(value));
      return Outcome::Applied;
    case QMetaType::Int: {
      const std::optional<int> number = ParsePackInteger(value);
      if (!number) return Outcome::BadInteger;
      property.write(target, *number);
      return Outcome::Applied;
    }
    default:
      return Outcome::UnknownProperty;
  }
}

bool Is(const QString& name, const char* packName) {
  return name.compare(QLatin1String(packName), Qt::CaseInsensitive) == 0;
}

// The pack names are tested before generic properties, so Caption, Text or Width never reach a Qt
// property of that name.
Outcome ApplyLine(QObject* target, bool isWindow, const QString& name, const std::string& value) {
  if (Is(name, "Caption")) return SetCaption(target, isWindow, ToQt(value));
  if (Is(name, "Hint")) {
    if (auto* widget = qobject_cast<QWidget*>(target)) {
      widget->setToolTip(ToQt(value));
    } else if (auto* action = qobject_cast<QAction*>(target)) {
      action->setToolTip(ToQt(value));
    } else {
      return Outcome::UnknownProperty;
    }
    return Outcome::Applied;
  }
  if (Is(name, "Text")) return SetText(target, ToQt(value));
  if (Is(name, "Items") || Is(name, "Lines")) return SetItems(target, ToQtList(value));
  if (Is(name, "Columns")) return SetColumns(target, ToQtList(value));
  if (Is(name, "Left") || Is(name, "Top") || Is(name, "Width") || Is(name, "Height") ||
      Is(name, "Tag")) {
    // A value that is not an integer fails here, before the target is touched.
    const std::optional<int> number = ParsePackInteger(value);
    if (!number) return Outcome::BadInteger;
    if (Is(name, "Tag")) {
      // Tag is kept as the dynamic property "tag", the same one the rotate handler reads.
      target->setProperty("tag", *number);
      return Outcome::Applied;
    }
    return SetGeometryPart(target, name, *number);
  }
  return SetQtProperty(target, name, value);
}

}  // namespace

SectionApplyResult ApplyWindowSection(QWidget* window, const LanguageSection& section) {
  SectionApplyResult result;
  if (!window) return result;
  for (const PackLine& line : section.Lines) {
    QObject* target = window;
    // A line without a component applies to the window itself.
    if (!line.Component.empty()) {
      target = FindComponent(window, ToQt(line.Component));
      if (!target) {
        ++result.UnknownComponent;
        continue;
      }
    }
    switch (ApplyLine(target, target == window, ToQt(line.Property), line.Value)) {
      case Outcome::Applied:
        ++result.Applied;
        break;
      case Outcome::UnknownProperty:
        ++result.UnknownProperty;
        break;
      case Outcome::BadInteger:
        ++result.BadInteger;  // that line only; the rest of the pack still applies
        break;
    }
  }
  return result;
}

QFont LanguageWindowFont(const QString& languageName) {
  QFont font;
  // The Chinese language gets a larger font than the others, 9 points against 8.
  if (languageName == QLatin1String(kChineseLanguage)) {
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun")});
    font.setPointSize(9);
  } else {
    font.setFamilies({QStringLiteral("Tahoma")});
    font.setPointSize(8);
  }
  return font;
}

QStringList QtTranslationNames(const QString& languageName) {
  struct Entry {
    const char* language;
    QStringList names;
  };
  static const Entry entries[] = {
      {"Chinese", {QStringLiteral("qtbase_zh_CN")}},
      {"German", {QStringLiteral("qtbase_de")}},
      {"French", {QStringLiteral("qtbase_fr")}},
      {"Spanish", {QStringLiteral("qtbase_es")}},
      {"Italian", {QStringLiteral("qtbase_it")}},
      // Qt ships Brazilian Portuguese only; its buttons read the same.
      {"Portuguese",
       {QStringLiteral("qtbase_pt_PT"), QStringLiteral("qtbase_pt"),
        QStringLiteral("qtbase_pt_BR")}},
  };
  for (const Entry& entry : entries) {
    // Languages not in the table get an empty list, which leaves Qt's own texts in place.
    if (languageName == QLatin1String(entry.language)) return entry.names;
  }
  return {};
}

bool InstallQtTranslation(const QString& languageName) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  // The translator lives with the application, found again by its name.
  const QString objectName = QStringLiteral("PictavoQtTranslation");
  // The previous translator is removed first, so switching to a language without a Qt translation
  // returns dialogs to Qt's built-in text.
  if (auto* previous = app->findChild<QTranslator*>(objectName, Qt::FindDirectChildrenOnly)) {
    QCoreApplication::removeTranslator(previous);
    delete previous;
  }
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const QString& name : QtTranslationNames(languageName)) {
    auto translator = std::make_unique<QTranslator>();
    // Names are tried in order and the first that loads is installed; a translator that fails to
    // load is freed by the unique pointer. For Portuguese this tries pt_PT, then pt, then pt_BR.
    if (!translator->load(name, folder)) continue;
    translator->setObjectName(objectName);
    // Parenting the translator to the application lets the next call find it by name as a direct
    // child.
    translator->setParent(app);
    QCoreApplication::installTranslator(translator.release());
    return true;
  }
  return false;
}

QPixmap BlankFlag() {
  // A transparent pixmap of flag size stands in for a flag that cannot be loaded.
  QPixmap blank(kFlagWidth, kFlagHeight);
  blank.fill(Qt::transparent);
  return blank;
}

QPixmap LoadFlag(const QString& path) {
  QImage image(path);
  // An unreadable file gives a null pixmap, which BuildLanguageMenu replaces with the blank flag.
  if (image.isNull()) return QPixmap();
  image = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Pixels whose colour bits equal 0xFF00FF, whatever their alpha, become fully transparent;
      // other pixels keep their alpha.
      if ((row[x] & 0x00FFFFFF) == 0x00FF00FF) row[x] = 0;
    }
  }
  // Flags of another size are stretched to kFlagWidth by kFlagHeight without keeping the aspect
  // ratio.
  if (image.size() != QSize(kFlagWidth, kFlagHeight))
    image = image.scaled(kFlagWidth, kFlagHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return QPixmap::fromImage(image);
}

}  // namespace pictavo
