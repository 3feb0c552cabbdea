#!/usr/bin/env python3
"""The demo back office's books after a load: every answered sale is in the database whole,
stock fell by exactly what was sold, and the till holds exactly the cash sales minus cash
refunds since the snapshot. Usage: ledger.py snapshot DB OUT | check DB SNAPSHOT ANSWERED ITEM_ID"""
import json
import sqlite3
import sys


def state(db, item):
    c = sqlite3.connect(db)
    (till,) = c.execute("SELECT cash FROM till WHERE id = 1").fetchone()
    (stock,) = c.execute("SELECT stock FROM products WHERE item_id = ? AND variant_id IS NULL", (item,)).fetchone()
    (sales,) = c.execute("SELECT COALESCE(MAX(id), 0) FROM sales").fetchone()
    (refunds,) = c.execute("SELECT COALESCE(MAX(id), 0) FROM returns").fetchone()
    return {"till": till, "stock": stock, "sales": sales, "returns": refunds}


def check(db, snap, answered_file, item):
    c = sqlite3.connect(db)
    now = state(db, item)
    answered = [l.strip() for l in open(answered_file) if l.strip()]
    numbers = {r[0] for r in c.execute("SELECT sale_number FROM sales WHERE id > ?", (snap["sales"],))}
    missing = [n for n in answered if n not in numbers]
    broken = c.execute(
        "SELECT COUNT(*) FROM sales s WHERE id > ? AND (SELECT COUNT(*) FROM sale_items i WHERE i.sale_id = s.id) = 0",
        (snap["sales"],)).fetchone()[0]
    sold = c.execute(
        "SELECT COALESCE(SUM(i.quantity), 0) FROM sale_items i JOIN sales s ON s.id = i.sale_id "
        "JOIN products p ON p.id = i.product_id WHERE s.id > ? AND p.item_id = ?", (snap["sales"], item)).fetchone()[0]
    cash = c.execute(
        "SELECT COALESCE(SUM(paid), 0) FROM sales WHERE id > ? AND payment_status = 'PAID' AND payment_method = 'CASH'",
        (snap["sales"],)).fetchone()[0]
    refunds = c.execute("SELECT COALESCE(SUM(refund), 0) FROM returns WHERE id > ? AND account_id IS NULL",
                        (snap["returns"],)).fetchone()[0]
    totals = c.execute(
        "SELECT COUNT(*) FROM sales s WHERE id > ? AND total != (SELECT SUM(total) FROM sale_items i WHERE i.sale_id = s.id)",
        (snap["sales"],)).fetchone()[0]
    made = len(numbers)
    ok = (not missing and broken == 0 and totals == 0 and snap["stock"] - now["stock"] == sold // 1000
          and now["till"] - snap["till"] == cash - refunds)
    print(f"ledger: {len(answered)} answered sales, {made} in the database "
          f"({made - len(answered)} booked without an answer), {len(missing)} answered but missing, "
          f"{broken} without lines, {totals} with a wrong total; stock fell {snap['stock'] - now['stock']} "
          f"for {sold // 1000} sold; till moved {(now['till'] - snap['till']) / 100:.2f} for "
          f"{(cash - refunds) / 100:.2f} of cash -> {'exact' if ok else 'WRONG'}")
    return 0 if ok else 1


if __name__ == "__main__":
    if sys.argv[1] == "snapshot":
        json.dump(state(sys.argv[2], int(sys.argv[4])), open(sys.argv[3], "w"))
    else:
        sys.exit(check(sys.argv[2], json.load(open(sys.argv[3])), sys.argv[4], int(sys.argv[5])))
