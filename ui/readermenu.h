// The title bar's menu of identity-card readers, built from the hardware catalogue.
#pragma once

#include "hardwarecatalogue.h"

#include <QMap>
#include <QString>

#include <functional>

class QMenu;
class QWidget;

using ReaderChosen = std::function<void(const QMap<QString, QString> &choice)>;

// A submenu per brand and an entry per model, in catalogue order; each entry carries its
// readerChoice() as data and hands it to chosen when triggered. The entries are checkable, one
// at a time; the one whose brandKey and verKey are those of current starts checked. The menu
// belongs to parent.
QMenu *buildReaderMenu(const QList<ReaderBrand> &brands, QWidget *parent, const ReaderChosen &chosen,
                       const QMap<QString, QString> &current = {});
