#pragma once

#include <QString>

// Fixed texts of the tool. Each including unit has its own copy; all are equal.
static const QString appName = QStringLiteral("Dorvek");
static const QString configFileName = QStringLiteral("config.ini");
static const QString appVersion = QStringLiteral("V2.4.a");
static const QString seqFilePrefix = QStringLiteral("quenmar_seq");
static const QString defaultApState = QStringLiteral("0");
static const QString defaultBootLoader = QStringLiteral("0");
static const QString defaultFctMode = QStringLiteral("0");
static const QString defaultStartFlashAddr = QStringLiteral("9000");
static const QString defaultBaseRunAddr = QStringLiteral("1FFF4000");
static const QString macRegLow = QStringLiteral("4000");
static const QString macRegHigh = QStringLiteral("4004");
