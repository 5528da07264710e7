/*
 * Holds the Qt style sheet for the main window's controls. Widgets opt into most rules through
 * boolean dynamic properties (onSkin, heading, link, large, system, small) or through object names
 * (BtnSysClose, RzPanel1, RzSeparator1, BtnPrev), so a widget's look depends on what it sets
 * before it is styled. Arrow and check-box images come from Qt resource paths under :/app/art.
 */
#include "app/window_style.h"

namespace pictavo {

// Returns the sheet as one literal; QStringLiteral builds the string data at compile time, so each
// call is cheap. Qt matches a property selector such as [large="true"] against the value the
// property has when the style is applied, so changing that property afterwards needs the widget to
// be re-polished before the other rule shows.
QString MainWindowStyleSheet() {
  // QLabel[onSkin="true"] overrides the plain QLabel colour because a property selector is more
  // specific than a bare type; likewise QToolButton#BtnSysClose:hover wins over the generic
  // [system="true"]:hover, an object name outranking a property. Spin-box buttons sit at top right
  // for up and bottom right for down, each 15px wide, and the combo box and spin boxes share one
  // down-arrow image drawn at different sizes.
  return QStringLiteral(R"(
QLabel { color: #23384d; background: transparent; }
QLabel[onSkin="true"] { color: #ffffff; }
QLabel[heading="true"] { color: #1f4467; }
QLabel[link="true"] { color: #dce9f5; }
QLabel[link="true"]:hover { color: #ffffff; text-decoration: underline; }
QToolButton[large="true"] {
  color: #ffffff; background: transparent; border: 1px solid transparent;
  border-radius: 8px; padding: 6px 2px 4px 2px;
}
QToolButton[large="true"]:hover {
  background: rgba(255, 255, 255, 28); border-color: rgba(255, 255, 255, 70);
}
QToolButton[large="true"]:pressed { background: rgba(10, 30, 50, 60); }
QToolButton[large="true"]:disabled { color: rgba(255, 255, 255, 110); }
QToolButton[system="true"] { background: transparent; border: none; border-radius: 3px; }
QToolButton[system="true"]:hover { background: rgba(255, 255, 255, 45); }
QToolButton#BtnSysClose:hover { background: #d9534f; }
QToolButton[small="true"] {
  background: #ffffff; border: 1px solid #b4c6d8; border-radius: 3px;
}
QToolButton[small="true"]:hover { border-color: #4a79a1; background: #f4f8fc; }
QFrame#RzPanel1 { background: #ffffff; border: 1px solid #b4c6d8; border-radius: 4px; }
QFrame#RzSeparator1 { background: #b4c6d8; border: none; max-height: 1px; }
QComboBox, QSpinBox, QDoubleSpinBox, QLineEdit {
  color: #23384d; background: #ffffff; border: 1px solid #b4c6d8; border-radius: 3px;
  padding: 1px 4px; selection-background-color: #4a79a1; selection-color: #ffffff;
}
QComboBox:hover, QSpinBox:hover, QDoubleSpinBox:hover, QLineEdit:hover { border-color: #7fa2c2; }
QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus, QLineEdit:focus { border-color: #4a79a1; }
QComboBox:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled, QLineEdit:disabled {
  color: #8a9aab; background: #f3f6f9; border-color: #d3dde7;
}
QComboBox::drop-down { border: none; width: 18px; }
QComboBox::down-arrow { image: url(:/app/art/arrow_down.svg); width: 9px; height: 6px; }
QComboBox QAbstractItemView {
  background: #ffffff; border: 1px solid #7fa2c2; selection-background-color: #4a79a1;
  selection-color: #ffffff; outline: none;
}
QSpinBox::up-button, QDoubleSpinBox::up-button,
QSpinBox::down-button, QDoubleSpinBox::down-button {
  subcontrol-origin: border; width: 15px; border: none; background: transparent;
}
QSpinBox::up-button, QDoubleSpinBox::up-button { subcontrol-position: top right; }
QSpinBox::down-button, QDoubleSpinBox::down-button { subcontrol-position: bottom right; }
QSpinBox::up-button:hover, QDoubleSpinBox::up-button:hover,
QSpinBox::down-button:hover, QDoubleSpinBox::down-button:hover { background: #e3ecf5; }
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow {
  image: url(:/app/art/arrow_up.svg); width: 7px; height: 5px;
}
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow {
  image: url(:/app/art/arrow_down.svg); width: 7px; height: 5px;
}
QCheckBox { color: #23384d; spacing: 4px; }
QCheckBox::indicator { width: 14px; height: 14px; }
QCheckBox::indicator:unchecked { image: url(:/app/art/check_off.svg); }
QCheckBox::indicator:checked { image: url(:/app/art/check_on.svg); }
QCheckBox::indicator:disabled { image: url(:/app/art/check_disabled.svg); }
QPushButton#BtnPrev {
  color: #ffffff; border: 1px solid #3b6589; border-radius: 4px; padding: 2px 10px;
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #5b8cb5, stop:1 #42709a);
}
QPushButton#BtnPrev:hover {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #6a9bc4, stop:1 #4a79a1);
}
QPushButton#BtnPrev:pressed { background: #3b6589; }
QProgressBar {
  background: #ffffff; border: 1px solid #b4c6d8; border-radius: 3px;
}
QProgressBar::chunk {
  border-radius: 2px;
  background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #4a79a1, stop:1 #f2a541);
}
QMenu { background: #ffffff; border: 1px solid #7fa2c2; padding: 3px; }
QMenu::item { padding: 4px 22px 4px 24px; color: #23384d; }
QMenu::item:selected { background: #4a79a1; color: #ffffff; }
QMenu::item:checked { font-weight: bold; }
QMenu::separator { height: 1px; background: #d3dde7; margin: 3px 6px; }
QToolTip { color: #23384d; background: #fffbe6; border: 1px solid #d9c78c; }
)");
}

}  // namespace pictavo
