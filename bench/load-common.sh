# shellcheck shell=bash
# Shared by run-load.sh and capacity.sh: the bench cashier's sign-in, and a product stocked
# for every sale of a run. Sourced; both take the back office's data folder.

# bench_token DIR PORT: the token of the seeded bench cashier.
bench_token() {
  curl -s --cacert "$1/ca.pem" -H 'Content-Type: application/json' \
    -d '{"username":"bench","password":"bench-pass"}' "https://127.0.0.1:$2/api/auth/login/" |
    sed 's/.*"token":"\([0-9a-f]*\)".*/\1/'
}

# stocked_item DIR: the item id of a piece product given room for every sale of a run.
stocked_item() {
  python3 - "$1/backoffice.sqlite3" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
(pid, item) = c.execute("SELECT id, item_id FROM products WHERE unit = 'PCS' AND is_product = 1 AND variant_id IS NULL ORDER BY id LIMIT 1").fetchone()
c.execute("UPDATE products SET stock = 10000000 WHERE id = ?", (pid,))
c.commit()
print(item)
PY
}
