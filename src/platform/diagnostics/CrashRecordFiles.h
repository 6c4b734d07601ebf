#pragma once

#include <QFileInfoList>
#include <QString>

// The record files in the records folder, shared by the writer's trimming and the reader.
namespace CrashRecordFiles {

// Every record file of the folder, newest first.
QFileInfoList list(const QString& directory);

// True while a running process holds the record open for its own crash: such a record is
// neither read nor removed by another process.
bool isInUse(const QString& path);

} // namespace CrashRecordFiles
