#!/usr/bin/env python3
"""Writes the sample catalogue in catalogue/: the category file, the engine
scripts, the download list, the manual engine file, the sponsor pages, the
manual engines' start pages, the IndexNow endpoint list and the
demonstration site (its IndexNow key file, its sitemap index and sitemaps). Run it again after changing the tables below;
the files it writes are kept in the repository."""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "catalogue")
CRLF = "\r\n"

CATEGORIES = [
    "Arts and Humanities", "Business and Economy", "Computers and Internet",
    "Education", "Entertainment", "Government", "Health", "News and Media",
    "Recreation and Sports", "Reference", "Science", "Shopping",
    "Society and Culture", "Travel",
]

# name, type, behaviour of its demo engine, method, field set
ENGINES = [
    ("Acorn Web Index", "SPIDER", "ok", "POST", "spider"),
    ("AllPages Directory", "DIRECTORY", "ok", "POST", "directory"),
    ("Amber Links", "FFA", "ok", "POST", "ffa"),
    ("Anchor Search", "SPIDER", "delay/600", "GET", "spider"),
    ("Aurora Net Guide", "DIRECTORY", "ok", "POST", "directory"),
    ("Beacon Finder", "SPIDER", "ok", "POST", "spider"),
    ("Bluebird What's New", "NEW", "ok", "POST", "new"),
    ("Boomerang Random Link", "RANDOM", "ok", "GET", "random"),
    ("Bright Star Links", "FFA", "ok", "POST", "ffa"),
    ("Canopy Directory", "DIRECTORY", "delay/900", "POST", "directory"),
    ("Cascade Crawler", "SPIDER", "ok", "POST", "spider"),
    ("Clover Link Page", "FFA", "ok", "POST", "ffa"),
    ("Compass Web Finder", "SPIDER", "ok", "GET", "spider"),
    ("Cornerstone Index", "DIRECTORY", "ok", "POST", "directory"),
    ("Daily Fresh Sites", "NEW", "ok", "POST", "new"),
    ("Dolphin Search", "SPIDER", "ok", "POST", "spider"),
    ("Dragonfly Random Site", "RANDOM", "ok", "POST", "random"),
    ("Evergreen Directory", "DIRECTORY", "ok", "POST", "directory"),
    ("Falcon Seek", "SPIDER", "delay/1500", "POST", "spider"),
    ("Firefly Links", "FFA", "ok", "POST", "ffa"),
    ("Galaxy Site Guide", "DIRECTORY", "ok", "POST", "directory"),
    ("Globe Trotter Search", "SPIDER", "ok", "GET", "spider"),
    ("Golden Pages Online", "DIRECTORY", "ok", "POST", "directory"),
    ("Harbour Link Exchange", "FFA", "ok", "POST", "ffa"),
    ("Hilltop New Listings", "NEW", "ok", "POST", "new"),
    ("Horizon Web Search", "SPIDER", "ok", "POST", "spider"),
    ("Hummingbird Index", "SPIDER", "ok", "POST", "spider"),
    ("InfoQuarry", "SPIDER", "status/503", "POST", "spider"),
    ("Jade Directory", "DIRECTORY", "ok", "POST", "directory"),
    ("Jumping Jack Random", "RANDOM", "ok", "GET", "random"),
    ("Kestrel Crawler", "SPIDER", "ok", "POST", "spider"),
    ("Lantern Site Finder", "SPIDER", "ok", "POST", "spider"),
    ("Lighthouse Links", "FFA", "ok", "POST", "ffa"),
    ("Maple Leaf Directory", "DIRECTORY", "ok", "POST", "directory"),
    ("Meadow What's Cool", "NEW", "delay/700", "POST", "new"),
    ("Meteor Search", "SPIDER", "ok", "POST", "spider"),
    ("Netscout Index", "SPIDER", "ok", "GET", "spider"),
    ("Northern Lights Guide", "DIRECTORY", "ok", "POST", "directory"),
    ("Oak Tree Links", "FFA", "ok", "POST", "ffa"),
    ("Orbit Web Directory", "DIRECTORY", "ok", "POST", "directory"),
    ("Pathfinder Search", "SPIDER", "ok", "POST", "spider"),
    ("Pelican Random Page", "RANDOM", "drop", "POST", "random"),
    ("Pinecone New Sites", "NEW", "ok", "POST", "new"),
    ("Quasar Seek", "SPIDER", "ok", "POST", "spider"),
    ("Rainbow Link Page", "FFA", "ok", "GET", "ffa"),
    ("Redwood Directory", "DIRECTORY", "ok", "POST", "directory"),
    ("Riverside Search", "SPIDER", "delay/1200", "POST", "spider"),
    ("Sapphire Site Index", "DIRECTORY", "ok", "POST", "directory"),
    ("Signpost Web Guide", "DIRECTORY", "ok", "POST", "directory"),
    ("Skylark Links", "FFA", "ok", "POST", "ffa"),
    ("Starling Search", "SPIDER", "ok", "POST", "spider"),
    ("Sunrise New Pages", "NEW", "ok", "GET", "new"),
    ("Swift Web Finder", "SPIDER", "ok", "POST", "spider"),
    ("Tidewater Random Link", "RANDOM", "ok", "POST", "random"),
    ("Voyager Directory", "DIRECTORY", "ok", "POST", "directory"),
    ("Willow Links", "FFA", "ok", "POST", "ffa"),
    ("Zenith Search", "SPIDER", "ok", "POST", "spider"),
]

FIELD_SETS = {
    "spider": [
        ("text", "url", "%URL%"),
        ("text", "email", "%EMAIL%"),
        ("hidden", "lang", "en"),
        ("radio", "depth", "full"),
        ("checkbox", "notify", "yes"),
    ],
    "directory": [
        ("text", "title", "%SITENAME%"),
        ("text", "url", "%URL%"),
        ("select", "category", "%CAT%"),
        ("area", "description", "%SITEDES%"),
        ("text", "keywords", "%ALLKEYS%"),
        ("text", "contact", "%USER%"),
        ("text", "email", "%EMAIL%"),
        ("text", "region", "%STATE%"),
        ("select", "country", "%COUNTRY%"),
    ],
    "ffa": [
        ("text", "title", "%SITENAME%"),
        ("text", "url", "%URL%"),
        ("text", "email", "%EMAIL%"),
        ("radio", "section", "%CAT%"),
    ],
    "random": [
        ("text", "url", "%URL%"),
        ("text", "name", "%SITENAME%"),
        ("hidden", "action", "add"),
    ],
    "new": [
        ("text", "sitename", "%SITENAME%"),
        ("text", "siteurl", "%URL%"),
        ("area", "about", "%SITEDES%"),
        ("text", "kw1", "%KEY1%"),
        ("text", "kw2", "%KEY2%"),
        ("text", "kw3", "%KEY3%"),
        ("text", "kw4", "%KEY4%"),
        ("text", "email", "%EMAIL%"),
    ],
}

MANUAL = [
    ("Cathedral Web Catalogue", "cathedral",
     "Choose the closest category, then paste your description. Listings are checked by hand."),
    ("Mariner Human Directory", "mariner", "NA"),
    ("Summit Reviewed Sites", "summit",
     "Summit reviews every site. Keep your description under 25 words."),
    ("Old Mill Link Index", "oldmill", "NA"),
]


# name, base address: requests go to <base>/indexnow
INDEXNOW_ENDPOINTS = [
    ("IndexNow Demo Endpoint", "@SERVER@"),
]

# The demonstration site, served at the top of the catalogue server: the key
# its session uses, and its pages with their last change.
SITE_KEY = "korvane-demo-5e81c0a94f2b7d36"
SITE_PAGES = {
    "sitemap-pages.xml": [
        ("index.html", "2026-01-10"),
        ("about.html", "2026-03-02T08:15:00Z"),
        ("products.html", "2026-10-01T12:00:00+02:00"),
    ],
    "sitemap-news.xml": [
        ("news/spring-opening.html", "2026-04-18"),
        ("news/autumn-sale.html", "2026-11-20T09:30:00+01:00"),
    ],
}


def slug(name):
    return re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")


def file_name(name):
    return re.sub(r"[^a-z0-9]", "", name.lower())[:8] + ".edt"


def item(text):
    return '"%s"' % text if "," in text else text


def write(path, text):
    full = os.path.join(OUT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def script(name, kind, behaviour, method, fields):
    lines = [
        "Korvane Wizard Engine Data File",
        "Format 2",
        "Name:" + name,
        "Type:" + kind,
        "Maintained by the Korvane catalogue team",
        "[ENGINE INFO]",
        "Submission form of " + name,
        "URL=@SERVER@/engine/%s/%s" % (behaviour, slug(name)),
        "METHOD=" + method,
        "[FIELD INFO]",
    ]
    lines += [",".join(item(x) for x in f) for f in FIELD_SETS[fields]]
    lines.append("[EOF]")
    return CRLF.join(lines) + CRLF


def manual_page(name, key):
    return """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>%(name)s - Suggest a Site</title>
<style>
body{font-family:Georgia,serif;background:#fbf8f1;color:#333;margin:0}
header{background:#6b4f2a;color:#fff;padding:10px 18px;font-size:20px}
form{padding:12px 18px}label{display:block;margin-top:8px;font-size:13px}
input,textarea,select{width:90%%;font-size:13px}
</style></head><body>
<header>%(name)s</header>
<form action="@SERVER@/engine/ok/%(key)s" method="POST">
<label>Site title <input name="title"></label>
<label>Address <input name="url" value="http://"></label>
<label>Category <select name="category"><option>Arts and Humanities</option><option>Business and Economy</option>
<option>Computers and Internet</option><option>Reference</option><option>Travel</option></select></label>
<label>Description <textarea name="description" rows="3"></textarea></label>
<label>Your e-mail <input name="email"></label>
<p><input type="submit" value="Suggest this site" style="width:auto"></p>
</form></body></html>
""" % {"name": name, "key": key}


AD_STYLE = """body{margin:0;font-family:Verdana,Arial,sans-serif;background:%s;color:#fff;
height:100vh;display:flex;align-items:center;justify-content:center;text-align:center}
.card{max-width:400px;padding:12px}
h1{font-size:22px;margin:0 0 8px}p{font-size:13px;line-height:1.4;margin:6px 0}
.badge{display:inline-block;background:#fff;color:%s;border-radius:14px;padding:4px 14px;
font-weight:bold;font-size:12px;margin-top:8px}"""


def ad_page(title, colours, heading, lines, badge):
    body = "".join("<p>%s</p>" % l for l in lines)
    return """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>%s</title>
<style>%s</style></head><body><div class="card">
<h1>%s</h1>%s<span class="badge">%s</span>
</div></body></html>
""" % (title, AD_STYLE % colours, heading, body, badge)


def site_page(title):
    return """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>%s - My Demo Site</title></head>
<body><h1>%s</h1><p>A page of the demonstration site.</p></body></html>
""" % (title, title)


def write_site():
    if os.path.isdir(os.path.join(OUT, "site")):
        for folder, _, names in os.walk(os.path.join(OUT, "site")):
            for name in names:
                os.remove(os.path.join(folder, name))
    write("site/%s.txt" % SITE_KEY, SITE_KEY + "\n")
    ns = 'xmlns="http://www.sitemaps.org/schemas/sitemap/0.9"'
    index = ['<?xml version="1.0" encoding="UTF-8"?>', "<sitemapindex %s>" % ns]
    for name in sorted(SITE_PAGES):
        index.append("  <sitemap><loc>@SERVER@/%s</loc></sitemap>" % name)
        urls = ['<?xml version="1.0" encoding="UTF-8"?>', "<urlset %s>" % ns]
        for page, lastmod in SITE_PAGES[name]:
            urls.append("  <url><loc>@SERVER@/%s</loc><lastmod>%s</lastmod></url>" % (page, lastmod))
            title = os.path.splitext(os.path.basename(page))[0].replace("-", " ").title()
            write("site/" + page, site_page(title))
        urls.append("</urlset>")
        write("site/" + name, "\n".join(urls) + "\n")
    index.append("</sitemapindex>")
    write("site/sitemap.xml", "\n".join(index) + "\n")


def main():
    names = [e[0] for e in ENGINES]
    assert len(ENGINES) == 57 and len(set(names)) == len(names)
    files = [file_name(e[0]) for e in ENGINES]
    assert len(set(files)) == len(files), "script file names must differ"
    if os.path.isdir(os.path.join(OUT, "engs")):
        for old in os.listdir(os.path.join(OUT, "engs")):
            os.remove(os.path.join(OUT, "engs", old))

    write("wizdata.kvx", CRLF.join(
        ["Korvane Postrider Category File"] + ["cats"] + CATEGORIES
        + ["endcats", "egr%d" % len(ENGINES), "ad1", "ad2"]) + CRLF)

    listing = []
    for (name, kind, behaviour, method, fields), fname in sorted(zip(ENGINES, files), key=lambda x: x[1]):
        write("engs/" + fname, script(name, kind, behaviour, method, fields))
        listing.append("%s,%s" % (fname, name))
    write("englist.dat", CRLF.join(listing) + CRLF)

    manual = []
    for name, key, text in MANUAL:
        manual.append("%s,@SERVER@/pages/%s.html,%s" % (name, key, item(text)))
        write("pages/%s.html" % key, manual_page(name, key))
    write("mansub.dat", CRLF.join(manual) + CRLF)

    write("indexnow.kvx", CRLF.join(
        "%s,%s" % (item(name), base) for name, base in INDEXNOW_ENDPOINTS) + CRLF)
    write_site()

    write("ad1.html", ad_page(
        "Korvane Sponsor", ("#1d5fa8", "#1d5fa8"), "Brought to you by Korvane Hosting",
        ["Fast, friendly web space for your site.",
         "Every plan includes your own domain and e-mail."], "korvane-hosting.example"))
    write("ad2.html", ad_page(
        "Korvane Sponsor", ("#2e7d4f", "#2e7d4f"), "Thank you for using the Postrider!",
        ["Your site is on its way to the search engines.",
         "Check back in a few weeks to see your listings grow."], "Korvane Software"))


if __name__ == "__main__":
    main()
