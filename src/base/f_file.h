#pragma once
// File utilities of the downloads.

#include <QString>

// Creates the parent folder (with all missing parents) when it does not exist, then the file
// (emptied when it exists). False on any error.
bool createFile(const QString &path);

// Moves sourceFolder/fileName to targetFolder/fileName, creating the target folder with all missing
// parents first; a file of that name in the target is replaced in one step (rename). False on any
// error.
bool moveFile(const QString &sourceFolder, const QString &targetFolder, const QString &fileName);
