#!/usr/bin/python3
"""The accessibility tests' form (see form_window.py) built with Qt 5: a menu
bar (File, Edit, View with a checkable item), a name entry with a
placeholder, a password entry, a check box, a button that counts its clicks
into a label, and a multi-line text field, in a window of a fixed size at a
fixed place. Qt exports its accessible tree only when asked: the caller sets
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 and QT_ACCESSIBILITY=1.

  qt_form_window.py --title T
"""
import argparse
import sys

from PyQt5.QtWidgets import (QAction, QApplication, QCheckBox, QLabel, QLineEdit, QMainWindow, QPlainTextEdit,
                             QPushButton, QVBoxLayout, QWidget)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", default="handrel form")
    args = parser.parse_args()

    app = QApplication(sys.argv[:1])
    window = QMainWindow()
    window.setWindowTitle(args.title)
    bar = window.menuBar()
    for title, items in (("File", ["Open", "Save"]), ("Edit", ["Copy", "Paste"])):
        menu = bar.addMenu(title)
        for item in items:
            menu.addAction(item)
    grid = QAction("Show grid", window, checkable=True)
    bar.addMenu("View").addAction(grid)

    box = QVBoxLayout()
    name = QLineEdit()
    name.setPlaceholderText("Your name")
    box.addWidget(name)
    secret = QLineEdit()
    secret.setEchoMode(QLineEdit.Password)
    box.addWidget(secret)
    box.addWidget(QCheckBox("Subscribe"))
    count = QLabel("count 0")
    button = QPushButton("Count")
    clicks = [0]

    def on_click():
        clicks[0] += 1
        count.setText("count %d" % clicks[0])

    button.clicked.connect(on_click)
    box.addWidget(button)
    box.addWidget(count)
    notes = QPlainTextEdit("first line\nsecond line")
    box.addWidget(notes, 1)

    central = QWidget()
    central.setLayout(box)
    window.setCentralWidget(central)
    window.resize(520, 420)
    window.move(120, 90)
    window.show()
    sys.exit(app.exec_())


main()
