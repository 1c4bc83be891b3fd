#!/usr/bin/python3
"""Deterministic generator of R11 report rows (carcasses declassified by pH).

Usage: rows.py N [SEED] > rows.csv

Writes a header line and exactly N rows, UTF-8, comma separated, quoted only
where needed.  Same N and SEED (default 11) give byte-identical output.
Rows are sorted by LOTE, CAMARA, SEQUENCIA_ABATE, BANDA.  About 80 rows per
lot, 1-4 chambers per lot, 8 destination codes (SIGLA).
"""
import csv
import random
import sys

COLUMNS = ["LOTE", "PECUARISTA", "PROPRIEDADE_RURAL", "CAMARA", "DESCRICAO",
           "SEQUENCIA_ABATE", "BANDA", "RASTREABILIDADE", "SIGLA",
           "DATA_ABERTURA_CAMARA", "VALOR_PH"]

# Destination codes with a weight; peer.py and r11-pdfbench hold their descriptions.
SIGLAS = [("UE", 30), ("MI", 25), ("CHI", 12), ("HIL", 8), ("LST", 8),
          ("RUS", 6), ("ARAB", 6), ("CHL", 5)]

FIRST = ["JOÃO", "JOSÉ", "ANTÔNIO", "FRANCISCO", "CARLOS", "PAULO", "PEDRO",
         "LUCAS", "LUIZ", "MARCOS", "LUÍS", "GABRIEL", "RAFAEL", "DANIEL",
         "MARCELO", "BRUNO", "EDUARDO", "FELIPE", "RAIMUNDO", "RODRIGO",
         "MARIA", "ANA", "FRANCISCA", "ANTÔNIA", "ADRIANA", "JULIANA",
         "MÁRCIA", "FERNANDA", "PATRÍCIA", "ALINE"]
MIDDLE = ["AUGUSTO", "HENRIQUE", "CÉSAR", "APARECIDO", "ROBERTO", "JOSÉ",
          "LÚCIA", "HELENA", "CRISTINA", "FERNANDO"]
LAST = ["SILVA", "SANTOS", "OLIVEIRA", "SOUZA", "RODRIGUES", "FERREIRA",
        "ALVES", "PEREIRA", "LIMA", "GOMES", "COSTA", "RIBEIRO", "MARTINS",
        "CARVALHO", "ALMEIDA", "LOPES", "SOARES", "FERNANDES", "VIEIRA",
        "BARBOSA", "ROCHA", "DIAS", "NASCIMENTO", "ANDRADE", "MOREIRA",
        "NUNES", "MARQUES", "MACHADO", "MENDES", "FREITAS", "CONCEIÇÃO",
        "ARAÚJO", "GONÇALVES", "MAGALHÃES"]
FARM = ["FAZENDA SANTA MARIA", "FAZENDA BOA VISTA", "FAZENDA SÃO JOSÉ",
        "FAZENDA ÁGUA LIMPA", "FAZENDA SANTA FÉ", "FAZENDA BELA VISTA",
        "FAZENDA TRÊS IRMÃOS", "FAZENDA PARAÍSO", "SÍTIO SÃO JOÃO",
        "FAZENDA RIO VERDE", "FAZENDA ESPERANÇA", "ESTÂNCIA SÃO LUCAS",
        "FAZENDA CONCEIÇÃO", "FAZENDA PIRACEMA", "FAZENDA NOVA ALIANÇA"]
TOWN = ["CÁCERES-MT", "BARRA DO GARÇAS-MT", "CUIABÁ-MT", "ARAGUAÍNA-TO",
        "NOVA ANDRADINA-MS", "CAMPO GRANDE-MS", "GOIÂNIA-GO", "RIO VERDE-GO",
        "REDENÇÃO-PA", "MARABÁ-PA", "JI-PARANÁ-RO", "ARAÇATUBA-SP",
        "UBERABA-MG", "PONTES E LACERDA-MT", "SÃO FÉLIX DO XINGU-PA"]
FARM_SUFFIX = ["I", "II", "DO ARAGUAIA", "DA SERRA", "DO CERRADO",
               "DO PANTANAL", "DO SUL", "DO XINGU"]
CHAMBER_KIND = ["RESFRIAMENTO", "SEQUESTRO", "MATURAÇÃO", "ESTOCAGEM",
                "CONGELAMENTO", "DESOSSA"]


def person(rng):
    """A rancher's name of about 30 characters."""
    parts = [rng.choice(FIRST), rng.choice(MIDDLE)]
    while len(" ".join(parts)) < 26:
        parts.append(rng.choice(LAST))
    return " ".join(parts)


def farm(rng):
    """A farm and its town, about 40 characters."""
    text = "%s %s - %s" % (rng.choice(FARM), rng.choice(FARM_SUFFIX),
                           rng.choice(TOWN))
    return text


def chamber_description(number):
    """Fixed per chamber number, about 25 characters."""
    kind = CHAMBER_KIND[number % len(CHAMBER_KIND)]
    return "CÂMARA FRIA %02d - %s" % (number, kind)


def main(argv):
    if len(argv) < 2 or len(argv) > 3:
        sys.stderr.write(__doc__)
        return 2
    n = int(argv[1])
    seed = int(argv[2]) if len(argv) == 3 else 11
    rng = random.Random(seed)
    codes = [c for c, _ in SIGLAS]
    weights = [w for _, w in SIGLAS]
    out = csv.writer(sys.stdout, lineterminator="\n")
    out.writerow(COLUMNS)

    day, month, year = 14, 3, 2024        # slaughter date of the run
    lot = 1000 + rng.randint(1, 50)
    written = 0
    while written < n:
        lot += rng.randint(1, 3)
        lot_rows = min(n - written, rng.randint(60, 100))
        rancher = person(rng)
        place = farm(rng)
        uses_band = rng.random() < 0.6     # company declassifies per band
        chambers = sorted(rng.sample(range(1, 41), rng.randint(1, 4)))
        opening = {c: "%02d/%02d/%04d" % (day + rng.randint(1, 2), month, year)
                   for c in chambers}
        seq = rng.randint(1, 400)
        rows = []
        while len(rows) < lot_rows:
            seq += rng.randint(1, 6)
            cam = rng.choice(chambers)
            if uses_band:
                r = rng.random()
                bands = ["A", "B"] if r < 0.45 else (["A"] if r < 0.75 else ["B"])
            else:
                bands = ["AB"]
            trace = "105" + "".join(rng.choice("0123456789") for _ in range(12))
            sigla = rng.choices(codes, weights)[0]
            for b in bands:
                if len(rows) == lot_rows:
                    break
                ph = rng.randint(550, 720) / 100.0
                rows.append((lot, rancher, place, " %03d" % cam,
                             chamber_description(cam), seq, b, trace, sigla,
                             opening[cam], "%.2f" % ph))
        rows.sort(key=lambda r: (r[3], r[5], r[6]))
        out.writerows(rows)
        written += len(rows)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
