// tillora-skingen: draws every picture of skins/ into the folder it is given.

#include "tools/skingen/SkingenTable.h"

#include <QDir>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QStringList>

#include <cstdio>

namespace {

// Qt's own messages are held back: the start-up ones are about the session (a missing runtime
// folder, say) and only matter when the run fails; any while drawing fails the run.
QStringList& HeldMessages() {
  static QStringList messages;
  return messages;
}

void HoldMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
  HeldMessages().append(message);
}

void PrintHeldMessages() {
  for (const QString& message : HeldMessages()) std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Screens of more than one pixel a point take the "@2x" file, drawn at twice the size.
QString FileAtScale(const QString& file, int scale) {
  if (scale == 1) return file;
  const qsizetype dot = file.lastIndexOf('.');
  return file.left(dot) + QString("@%1x").arg(scale) + file.mid(dot);
}

// False with a message when the image cannot be written.
bool WritePicture(const QDir& folder, const SSkingenPicture& picture, int scale, QString& error) {
  QImage image(picture.Size * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  {
    CSkingenPainter painter(image);
    picture.Draw(painter);
  }
  const QString path = folder.filePath(FileAtScale(picture.File, scale));
  if (image.save(path, "PNG")) return true;
  error = "Cannot write " + path + ".";
  return false;
}

bool WriteAll(const QString& folderPath, QString& error) {
  const QFont font = SkingenTable::TextFont();
  if (QFontInfo(font).family() != font.family()) {
    error = "The font \"" + font.family() + "\" is not installed.";
    return false;
  }
  const QDir folder(folderPath);
  if (!folder.mkpath(".")) {
    error = "Cannot make the folder " + folderPath + ".";
    return false;
  }
  const qsizetype startUpMessages = HeldMessages().size();
  for (const SSkingenPicture& picture : SkingenTable::Pictures()) {
    for (const int scale : {1, 2})
      if (!WritePicture(folder, picture, scale, error)) return false;
  }
  if (HeldMessages().size() == startUpMessages) return true;
  error = "Qt reported problems while drawing.";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: tillora-skingen OUTPUT-FOLDER\n", stderr);
    return 2;
  }
  qInstallMessageHandler(HoldMessage);
  // Headless by default: the pictures need no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QGuiApplication application(argc, argv);
  QString error;
  if (!WriteAll(QString::fromLocal8Bit(argv[1]), error)) {
    PrintHeldMessages();
    std::fprintf(stderr, "tillora-skingen: %s\n", qPrintable(error));
    return 1;
  }
  return 0;
}
