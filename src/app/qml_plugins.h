#pragma once
// Imports every QML module of the client (each layer and feature registers its own types). Included
// once by each program that loads the interface.

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MivoCorePlugin)
Q_IMPORT_QML_PLUGIN(MivoPlayerPlugin)
Q_IMPORT_QML_PLUGIN(MivoCataloguePlugin)
Q_IMPORT_QML_PLUGIN(MivoPlugin)
Q_IMPORT_QML_PLUGIN(MivoSettingPlugin)
Q_IMPORT_QML_PLUGIN(MivoVideoDetailPlugin)
Q_IMPORT_QML_PLUGIN(MivoCommonViewPlugin)
Q_IMPORT_QML_PLUGIN(MivoHomePlugin)
Q_IMPORT_QML_PLUGIN(MivoLivePlugin)
Q_IMPORT_QML_PLUGIN(MivoDownloadPlugin)
Q_IMPORT_QML_PLUGIN(MivoClassMainPlugin)
Q_IMPORT_QML_PLUGIN(MivoVideoSourcesPlugin)
Q_IMPORT_QML_PLUGIN(MivoSearchPlugin)
Q_IMPORT_QML_PLUGIN(MivoFavoriteListPlugin)
Q_IMPORT_QML_PLUGIN(MivoAppPlugin)
