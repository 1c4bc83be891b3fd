// The fixed part of the demo data: companies with their logos, parameters,
// lines, chambers and warehouses, destinations, typifications, towns, ranchers
// and farms. Each odd row is there for a case the report has to handle.
#include "demodata.h"
#include "plantdb/sqlitestatement.h"

#include <QtEndian>

namespace r11::demo {

using plantdb::sqliteExec;
using plantdb::SqliteStatement;

namespace {

struct Company {
    // Also the base of derived keys: company 3 gets warehouse 31 and chamber codes 301 to 308.
    int code;
    const char *name;
    const char *shortName;
    const char *sif;
    const char *city;
    const char *uf;
    int logo; // 0 none, 1 bitmap, 2 bitmap behind the 8-byte header
};

// Codes must run 1, 2, 3 and so on in table order, because chamber ids are counted across these
// rows while historyFor() recomputes them from the code.
const Company kCompanies[] = {
    {1, "Frigorífico São Gabriel Ltda", "São Gabriel", "1234", "Campo Grande", "MS", 2},
    {2, "Frigorífico Boa Esperança S/A", "Boa Esperança", "2345", "Araguaína", "TO", 1},
    {3, "Matadouro Três Irmãos Ltda", "Três Irmãos", "3456", "Barretos", "SP", 2},
    {4, "Carnes do Paraná Ltda", "Carnes do Paraná", "4567", "Maringá", "PR", 0},
};

// A row's position is its line id, on which reportLineId() and lineCompany() rely. sif and place
// may be null, which fromLatin1() and fromUtf8() turn into a null QString.
struct Line {
    int company;
    const char *description;
    int active;
    const char *process;
    const char *sif;
    const char *place;
};

// The lines that carry carcasses come first, in the order they are used.
const Line kLines[] = {
    {1, "Abate Bovino - Linha 1", 1, "M", "1234", "Campo Grande - MS"},
    {2, "Abate Bovino", 1, "M", nullptr, nullptr},
    {3, "Abate Bovino - Barretos", 1, "M", "3456", "Barretos - SP"},
    {1, "Abate Bovino - Linha 2", 1, "M", "1234", nullptr},
    {4, "Abate Bovino - Maringá", 1, "M", nullptr, "Maringá - PR"},
    {1, "Desossa", 1, "D", "1234", "Campo Grande - MS"},
    {1, "Abate Bovino - Linha Antiga", 0, "M", "1234", "Campo Grande - MS"},
    {2, "Abate Ovino", 0, "M", "2345", "Araguaína - TO"},
};

// A row's position is its id. The generator picks rows by number and keeps row 9 for pH carcasses,
// so a row put in the middle would shift them. sigla and classification are read as Latin-1,
// description as UTF-8.
struct Destination {
    const char *sigla;
    const char *description;
    int priority;
    const char *classification;
};

// Codes repeat: MI twice with one description (one legend row), UE with two descriptions.
const Destination kDestinations[] = {
    {"UE", "União Europeia", 1, "RASTREADO"},
    {"CHI", "China", 2, "RASTREADO"},
    {"EUA", "Estados Unidos", 3, "RASTREADO"},
    {"HL", "Cota Hilton", 4, "RASTREADO"},
    {"MI", "Mercado Interno", 8, "NAO RASTREADO"},
    {"MI", "Mercado Interno", 5, "NAO RASTREADO"},
    {"LST", "Lista Geral", 6, "NAO RASTREADO"},
    {"UE", "União Europeia - Cota 481", 7, "RASTREADO"},
    {"PH", "Desclassificado pH - Mercado Interno", 9, "NAO RASTREADO"},
    {"CONS", "Conserva", 10, "NAO RASTREADO"},
};

// CEP, city and state. 99999999 must stay out of this list, since the last farm relies on that
// code having no row.
const char *const kTowns[][3] = {
    {"79002000", "Campo Grande", "MS"},
    {"79600000", "Três Lagoas", "MS"},
    {"79500000", "Paranaíba", "MS"},
    {"79200000", "Aquidauana", "MS"},
    {"77800000", "Araguaína", "TO"},
    {"77400000", "Gurupi", "TO"},
    {"14780000", "Barretos", "SP"},
    {"16010000", "Araçatuba", "SP"},
    {"74000000", "Goiânia", "GO"},
    {"75900000", "Rio Verde", "GO"},
    {"78000000", "Cuiabá", "MT"},
    {"78700000", "Rondonópolis", "MT"},
    {"76900000", "Ji-Paraná", "RO"},
    {"68500000", "Marabá", "PA"},
    {"38400000", "Uberlândia", "MG"},
    {"87000000", "Maringá", "PR"},
    {"85800000", "Cascavel", "PR"},
    {"79800000", "Dourados", "MS"},
};

// The position is the id. The generator's own kRanchers constant must equal the length, 16, or its
// orders and the farms would name different ranchers.
const char *const kRanchers[] = {
    "João da Silva Araújo",
    "Maria Conceição Gonçalves",
    "José Antônio Ribeiro",
    "Ana Lúcia Fagundes",
    "Sebastião Pereira Lima",
    "Luíza Helena Brandão",
    "Antônio Carlos Magalhães Neto",
    "Francisca das Chagas Souza",
    "Agropecuária Santa Fé Ltda",
    "Joaquim Inácio Mendonça",
    "Cecília Cortês Guimarães",
    "Benedito Aparecido Simões",
    "Agropastoril Três Rios S/A",
    "Raimundo Nonato Câmara",
    "Terezinha de Jesus Alencar",
    "Geraldo Magela Assunção",
};

// The last farm gets the unknown CEP, so its position must match kFarmWithoutCep, 20, and the
// number of farms before it kRegularFarms, 19.
const char *const kFarms[] = {
    "Fazenda Santa Luzia",
    "Fazenda Boa Vista",
    "Sítio São José",
    "Estância Três Marias",
    "Fazenda Água Limpa",
    "Fazenda Esperança",
    "Fazenda Córrego Fundo",
    "Fazenda São Jerônimo",
    "Fazenda Pôr do Sol",
    "Fazenda Cachoeirinha",
    "Fazenda Bela Aliança",
    "Fazenda Ipê Amarelo",
    "Fazenda Recanto Feliz",
    "Fazenda Jatobá",
    "Fazenda Santa Inês",
    "Fazenda Lagoa Dourada",
    "Fazenda Buriti",
    "Fazenda Sertãozinho",
    "Fazenda Vale do Araguaia",
    "Fazenda Paraíso",
};

} // namespace

// Builds an uncompressed 24-bit bitmap in memory, headers first and then the pixel rows. The
// company number alone decides colours and pattern, so repeated calls give the same bytes.
QByteArray DemoData::logo(int company, bool withHeader)
{
    // Bitmap rows are padded to a multiple of four bytes. 160 pixels make 480 bytes, which already
    // fits; 161 would make 483, rounded up to 484.
    const int width = 160, height = 60, rowSize = (width * 3 + 3) & ~3;
    const int pixels = rowSize * height, fileSize = 54 + pixels;
    // Zero filling also sets the header fields not written below, among them compression, where 0
    // means none.
    QByteArray bmp(fileSize, '\0');
    // Bitmap fields are little-endian on every platform and may start at unaligned offsets, so
    // they are written through a byte pointer.
    auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, bmp.data() + at); };
    auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, bmp.data() + at); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, quint32(fileSize));
    // Where the pixels start: after the 14-byte file header and the 40-byte info header.
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(width));
    // A positive height means the rows run bottom up, so y = 0 in the loop is the lowest row.
    put32(22, quint32(height));
    // One plane, then 24 bits per pixel.
    put16(26, 1);
    put16(28, 24);
    put32(34, quint32(pixels));
    // Companies 1 to 4 get 67, 134, 201 and 12; the last is 268 wrapped at 256.
    const int hue = (company * 67) % 256;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            char *p = bmp.data() + 54 + y * rowSize + x * 3;
            const bool border = x < 3 || y < 3 || x >= width - 3 || y >= height - 3;
            // Slanted stripes, of which every (company + 2)th is painted: every third for company
            // 1, every fifth for company 3.
            const bool band = ((x + y * 2) / 12) % (company + 2) == 0;
            // A 24-bit pixel is stored blue first. The border wins over a band; the bands of
            // company 1 are 188, 134, 67 in this order.
            p[0] = char(border ? 40 : band ? 255 - hue : 230); // blue
            p[1] = char(border ? 40 : band ? (hue * 2) % 256 : 230); // green
            p[2] = char(border ? 120 : band ? hue : 230); // red
        }
    }
    if (!withHeader)
        return bmp;
    // Two 16-bit words, then the length of the bitmap alone, 28854, without these 8 bytes.
    QByteArray header(8, '\0');
    qToLittleEndian<quint16>(1, header.data());
    qToLittleEndian<quint16>(0x0100, header.data() + 2);
    qToLittleEndian<quint32>(quint32(bmp.size()), header.data() + 4);
    return header + bmp;
}

// Ids are counted from 1, so the tables must be empty. No transaction is opened here; generate()
// calls this inside its own, so a later failure undoes these rows too.
void DemoData::writeReference(sqlite3 *db, int reportLines)
{
    // The statements are prepared once and reused. All parameters are bound again for each row, so
    // no value carries over from the row before.
    SqliteStatement company(db,
        QStringLiteral(
            R"(INSERT INTO "TALVEX_FIS.EMPRESA" (CODIGO_EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, SIF, CIDADE, UF, LOGOTIPO) VALUES (?,?,?,?,?,?,?))"));
    SqliteStatement warehouse(db,
        QStringLiteral(
            R"(INSERT INTO "TALVEX_MAT.ALMOXARIFADO" (CODIGO_ALMOXARIFADO, CODIGO_EMPRESA, DESCRICAO) VALUES (?,?,?))"));
    SqliteStatement chamber(db,
        QStringLiteral(
            R"(INSERT INTO "TALVEX_MAT.CAMARA" (ID_CAMARA, CODIGO_CAMARA, NUMERO_CAMARA, DESCRICAO, ATIVO, TIPO_CAMARA, CAPACIDADE) VALUES (?,?,?,?,?,?,?))"));
    SqliteStatement address(db,
        QStringLiteral(
            R"(INSERT INTO "TALVEX_MAT.ENDERECO_ALMOXARIFADO" (ID_ENDERECO_ALMOXARIFADO, CODIGO_ALMOXARIFADO, ID_CAMARA, DESCRICAO) VALUES (?,?,?,?))"));
    // Runs on across companies instead of restarting: company 2 gets 9 to 16, the ids historyFor()
    // computes.
    int chamberId = 0;
    for (const Company &c : kCompanies) {
        company.bind(1, qint64(c.code)).bind(2, QString::fromUtf8(c.name)).bind(3, QString::fromUtf8(c.shortName));
        company.bind(4, QString::fromUtf8(c.sif)).bind(5, QString::fromUtf8(c.city)).bind(6, QString::fromUtf8(c.uf));
        // Only a logo value of 2 asks for the 8-byte header; 0 binds an empty array.
        company.bind(7, c.logo ? logo(c.code, c.logo == 2) : QByteArray());
        company.run();
        const int store = c.code * 10 + 1;
        warehouse.bind(1, qint64(store))
            .bind(2, qint64(c.code))
            .bind(3, QStringLiteral("Almoxarifado Câmaras Frias"))
            .run();
        // Eight chambers: 7 is a freezing tunnel, 8 is inactive; 6 has no storage address.
        for (int k = 1; k <= 8; ++k) {
            ++chamberId;
            const QString kind = k == 7 ? QStringLiteral("T") : QStringLiteral("C");
            const QString name = k == 7
                ? QStringLiteral("Túnel de Congelamento")
                : QStringLiteral("Câmara Fria %1 - Resfriamento").arg(k, 2, 10, QLatin1Char('0'));
            // Company 2, chamber 3 becomes id 11, code 203, number 3.
            chamber.bind(1, qint64(chamberId)).bind(2, qint64(c.code * 100 + k)).bind(3, qint64(k)).bind(4, name);
            chamber.bind(5, qint64(k == 8 ? 0 : 1)).bind(6, kind).bind(7, qint64(300 + 20 * k)).run();
            // Chamber 6 still receives carcasses, so some of them hang in a chamber without an
            // address. The address reuses the chamber id as its own, which leaves out ids 6, 14,
            // 22 and 30.
            if (k != 6)
                address.bind(1, qint64(chamberId))
                    .bind(2, qint64(store))
                    .bind(3, qint64(chamberId))
                    .bind(4, QStringLiteral("Rua %1").arg(k))
                    .run();
        }
    }
    // Parameters: printed date and half-carcass declassification on, off, unset; none for company 4.
    sqliteExec(db, QStringLiteral(R"(INSERT INTO "TALVEX_PEC.PARAMETROS" VALUES (1, 1, 1), (2, 0, 0), (3, NULL, 1))"));

    SqliteStatement line(db,
        QStringLiteral(
            R"(INSERT INTO "TALVEX_PCP.LINHA_PRODUCAO" (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, TIPO_PROCESSO, SIF, LOCAL_PRODUCAO) VALUES (?,?,?,?,?,?,?))"));
    int id = 0;
    for (const Line &l : kLines) {
        line.bind(1, qint64(++id)).bind(2, qint64(l.company)).bind(3, QString::fromUtf8(l.description));
        line.bind(4, qint64(l.active)).bind(5, QString::fromLatin1(l.process));
        line.bind(6, QString::fromLatin1(l.sif)).bind(7, QString::fromUtf8(l.place)).run();
    }
    for (int extra = 6; extra <= reportLines; ++extra) // more lines than the set above: company 1
        line.bind(1, qint64(++id))
            .bind(2, qint64(1))
            .bind(3, QStringLiteral("Abate Bovino - Linha %1").arg(extra))
            .bind(4, qint64(1))
            .bind(5, QStringLiteral("M"))
            .bind(6, QStringLiteral("1234"))
            .bind(7, QStringLiteral("Campo Grande - MS"))
            .run();

    SqliteStatement destination(db,
        QStringLiteral(
            R"(INSERT INTO "TALVEX_PEC.DESTINO_ABATE" (ID_DESTINO_ABATE, SIGLA, DESCRICAO, PRIORIDADE, CLASSIFICACAO_RASTREABILIDADE) VALUES (?,?,?,?,?))"));
    // Starts again so that destination ids equal row positions.
    id = 0;
    for (const Destination &d : kDestinations)
        destination.bind(1, qint64(++id))
            .bind(2, QString::fromLatin1(d.sigla))
            .bind(3, QString::fromUtf8(d.description))
            .bind(4, qint64(d.priority))
            .bind(5, QString::fromLatin1(d.classification))
            .run();

    // newLot() draws a number from 1 to 5 for a carcass, so all five must exist here.
    sqliteExec(db,
        QStringLiteral(R"(INSERT INTO "TALVEX_PEC.TIPIFICACAO_GADO" VALUES )"
                       R"((1, 'M', 'Macho inteiro'), (2, 'F', 'Fêmea'), (3, 'C', 'Macho castrado'), )"
                       R"((4, 'N', 'Novilha precoce'), (5, 'B', 'Boi magro'))"));

    SqliteStatement town(
        db, QStringLiteral(R"(INSERT INTO "TALVEX_FIN.CEP" (CEP, LOGRADOURO, CIDADE, UF) VALUES (?,?,?,?))"));
    for (const auto &t : kTowns)
        town.bind(1, QString::fromLatin1(t[0]))
            .bind(2, QStringLiteral("Zona Rural"))
            .bind(3, QString::fromUtf8(t[1]))
            .bind(4, QString::fromLatin1(t[2]))
            .run();

    SqliteStatement rancher(
        db, QStringLiteral(R"(INSERT INTO "TALVEX_PEC.PECUARISTA" (ID_PECUARISTA, NOME, CPF_CNPJ) VALUES (?,?,?))"));
    id = 0;
    for (const char *name : kRanchers) {
        ++id;
        // The base of 10000000000 keeps the number at 11 digits and the step of 7919 keeps it
        // distinct: rancher 1 gets 10000007919.
        rancher.bind(1, qint64(id))
            .bind(2, QString::fromUtf8(name))
            .bind(3, QStringLiteral("%1").arg(qint64(10000000000LL + id * 7919LL), 11, 10, QLatin1Char('0')))
            .run();
    }
    // Farms: the last one lies at a CEP missing from TALVEX_FIN.CEP.
    SqliteStatement farm(db,
        QStringLiteral(
            R"(INSERT INTO "TALVEX_PEC.PROPRIEDADE_RURAL" (ID_PROPRIEDADE_RURAL, NOME, ID_PECUARISTA, CEP) VALUES (?,?,?,?))"));
    const int farms = int(std::size(kFarms));
    const int ranchers = int(std::size(kRanchers));
    const int towns = int(std::size(kTowns));
    for (int f = 1; f <= farms; ++f) {
        // 5 and 18 share no factor, so farms 1 to 18 get different towns. Farm 1 takes index 5,
        // and farm 19 takes 95 % 18 = 5 again.
        const QString cep = f == farms ? QStringLiteral("99999999") : QString::fromLatin1(kTowns[(f * 5) % towns][0]);
        // Same owner rule as in newLot(), so an order names the farm's own rancher: farm 17 goes
        // back to rancher 1.
        farm.bind(1, qint64(f))
            .bind(2, QString::fromUtf8(kFarms[f - 1]))
            .bind(3, qint64((f - 1) % ranchers + 1))
            .bind(4, cep)
            .run();
    }
}

} // namespace r11::demo
