#pragma once
// The files behind the ledger's rows: per run a folder <evidence>/<run id>/
// holding the run's answers file (answers.dat: per engine its headers, then
// the start of its answer, one engine after the other) and, per engine
// that has one, a screenshot. The site data the answers echo is the user's,
// so the folders are the user's alone (0700) and so are the files (0600).
//
// A batch run judges thousands of engines a second: one file (and one
// rename) per engine would cost more than the rest of the recording, so the
// answers are appended to the one file and a row names where its engine's
// part begins and how long it is. An engine's part is written whole before
// its row is committed, and a failed append is cut off again, so no row
// ever names bytes that are not there. A screenshot's name comes from the
// engine's place in the run and a short slug of its name, never from the
// name alone; it is written beside its place and lands by rename once its
// close succeeded. Rows written before the answers file name whole files
// (no offsets) and are read as such. The ledger decides what to prune; this
// class only knows files.
#include "ledger/ledgerrows.h"
#include "state/textfile.h"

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

// One engine's evidence, with the engine's place in the run and its name.
struct EvidenceItem {
    int position = 0;
    QString engineName;
    EvidenceInput input;
};

class EvidenceStore {
public:
    explicit EvidenceStore(const QString &folder);

    QString folder() const { return m_folder; }
    static QString answersFileName() { return QStringLiteral("answers.dat"); }

    // Writes one engine's evidence into the run's folder. On failure the
    // state is Failed and error says why, and nothing of it is left.
    EvidenceFiles keep(qint64 runId, int position, const QString &engineName, const EvidenceInput &input,
                       QString *error = nullptr);
    // Writes several engines' evidence, their answers in one append: all of
    // it is kept, or (on failure) none of it, with error saying why.
    QVector<EvidenceFiles> keep(qint64 runId, const QVector<EvidenceItem> &items, QString *error = nullptr);
    // The bytes keep() would write for this input.
    static qint64 bytesFor(const EvidenceInput &input);
    // Reads the files a row names, each held to the evidence folder (no
    // name that leads out of it, no symbolic link).
    EvidenceContent read(const EvidenceFiles &files) const;
    // The run is over: its answers file is closed, and false (with the
    // reason) when the close failed.
    bool finishRun(qint64 runId, QString *error = nullptr);

    // The run folders on disk, oldest run first, with their sizes.
    QVector<EvidenceRunFolder> runFolders() const;
    qint64 totalBytes() const;
    bool removeRun(qint64 runId, QString *error = nullptr);
    bool removeAll(QString *error = nullptr);

private:
    bool makeFolder(const QString &path, QString *error) const;
    bool openRun(qint64 runId, QString *error);
    void forgetRun();
    QString runFolder(qint64 runId) const;
    QString m_folder;
    // The run whose folder was last made and found to be a real folder,
    // with its answers file open: its later engines go straight to it (a
    // run writes thousands).
    qint64 m_madeRunId = 0;
    AppendOnlyFile m_answers;
};

// "003-acorn-web-index": the place, then at most 32 lower-case letters,
// digits and dashes taken from the name.
QString EvidenceFileStem(int position, const QString &engineName);
