#pragma once
// The program's ledger, opened the first time something asks for it: a
// program folder whose history nobody reads or writes gets no ledger file
// (so a first start that is given up leaves its folder as it found it).
#include "ledger/ledger.h"

#include <QString>

#include <memory>

class ProgramLedger {
public:
    explicit ProgramLedger(const QString &programFolder) : m_folder(programFolder) {}
    Ledger &ledger()
    {
        if (!m_ledger)
            m_ledger = std::make_unique<Ledger>(m_folder);
        return *m_ledger;
    }

private:
    QString m_folder;
    std::unique_ptr<Ledger> m_ledger;
};
