// SPDX-License-Identifier: MIT
// A private session bus and a Qt core application for the tests of the
// DDE-style conversation and the Program Manager service, plus helpers to
// wait for asynchronous outcomes and to run a test with its own PATH.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

namespace progman_test {

// The address of the private bus that the environment started.
QString BusAddress();

// Lets events run until the condition holds or the bound passes; tells
// whether it holds.
bool SpinUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds bound = std::chrono::milliseconds(10000));

// Sets an environment variable for the life of the object.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const QByteArray& value);
    ~TScopedEnv();
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* FName;
    QByteArray FOld;
    bool FHadValue;
};

// A folder that is the whole PATH while the object lives, so that only the
// programs put there can be started.
class TTestPath {
public:
    TTestPath();
    QString Folder() const { return FDir.path(); }
    // Writes an executable shell script of that name.
    void AddScript(const QString& name, const QByteArray& body) const;
    // Links the name to an existing program.
    void AddLink(const QString& name, const QString& target) const;

private:
    QTemporaryDir FDir;
    TScopedEnv FPath;
};

}  // namespace progman_test
