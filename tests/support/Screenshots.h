#pragma once

// What every screenshot program does with a picture: write it as <build>/screenshots/<area>/
// <name>.png, print the path, and refuse a picture with nothing on it. The programs are run by
// scripts/screenshots, not by CTest: the pictures are there to be looked at.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <iostream>

namespace tarnwick::testing {

inline QString screenshotFolder(const QString& area) {
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/screenshots/") + area;
    QDir().mkpath(folder);
    return folder;
}

// A screen that failed to paint comes out empty or in one flat colour.
inline bool hasContent(const QImage& image) {
    if (image.isNull())
        return false;
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = pixels.pixel(0, 0);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (line[x] != first)
                return true;
        }
    }
    return false;
}

inline ::testing::AssertionResult saveScreenshot(const QImage& image, const QString& area,
                                                 const QString& name) {
    const QString path = screenshotFolder(area) + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!hasContent(image))
        return ::testing::AssertionFailure() << path.toStdString() << ": the picture is blank";
    if (!image.save(path))
        return ::testing::AssertionFailure() << path.toStdString() << " could not be written";
    std::cout << "screenshot: " << path.toStdString() << std::endl;
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult saveScreenshot(const QPixmap& pixmap, const QString& area,
                                                 const QString& name) {
    return saveScreenshot(pixmap.toImage(), area, name);
}

}  // namespace tarnwick::testing
