#pragma once
// The files behind the ledger's rows: per run a folder <evidence>/<run id>/
// holding, per engine, the start of its answer, its headers and perhaps a
// screenshot. The site data the answers echo is the user's, so the folders
// are the user's alone (0700) and so are the files (0600). File names come
// from the engine's place in the run and a short slug of its name, never
// from the name alone. Every file is written beside its place and lands by
// rename once its close succeeded. The ledger decides what to prune; this
// class only knows files.
#include "ledger/ledgerrows.h"

#include <QString>
#include <QVector>

struct EvidenceRunFolder {
    qint64 runId = 0;
    qint64 bytes = 0;
};

// What was read back for one engine.
struct EvidenceContent {
    QByteArray answer;
    QByteArray headers;
    QByteArray screenshotPng;
    QString problem; // why something named in the row could not be read
};

class EvidenceStore {
public:
    explicit EvidenceStore(const QString &folder);

    QString folder() const { return m_folder; }
    // Writes one engine's files into the run's folder. On failure the
    // state is Failed and error says why; files written before the failure
    // are removed again.
    EvidenceFiles keep(qint64 runId, int position, const QString &engineName, const EvidenceInput &input,
                       QString *error = nullptr);
    // The bytes keep() would write for this input.
    static qint64 bytesFor(const EvidenceInput &input);
    // Reads the files a row names, each held to the evidence folder (no
    // name that leads out of it, no symbolic link).
    EvidenceContent read(const EvidenceFiles &files) const;

    // The run folders on disk, oldest run first, with their sizes.
    QVector<EvidenceRunFolder> runFolders() const;
    qint64 totalBytes() const;
    bool removeRun(qint64 runId, QString *error = nullptr);
    bool removeAll(QString *error = nullptr);

private:
    bool makeFolder(const QString &path, QString *error) const;
    QString runFolder(qint64 runId) const;
    QString m_folder;
    // The run whose folder was last made and found to be a real folder:
    // its later engines go straight to it (a run writes thousands).
    qint64 m_madeRunId = 0;
};

// "003-acorn-web-index": the place, then at most 32 lower-case letters,
// digits and dashes taken from the name.
QString EvidenceFileStem(int position, const QString &engineName);
