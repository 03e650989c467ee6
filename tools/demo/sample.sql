-- A small shop database for the local demo: two schemas, a few thousand rows, a view, functions.
CREATE SCHEMA shop;
CREATE SCHEMA reporting;

CREATE TABLE shop.customers (
    id          serial PRIMARY KEY,
    name        text NOT NULL,
    email       text UNIQUE,
    country     char(2) NOT NULL DEFAULT 'IE',
    created_at  timestamptz NOT NULL DEFAULT now(),
    vip         boolean NOT NULL DEFAULT false
);

CREATE TABLE shop.products (
    sku         text PRIMARY KEY,
    title       text NOT NULL,
    price       numeric(10, 2) NOT NULL,
    weight_kg   double precision,
    tags        text[] NOT NULL DEFAULT '{}',
    thumbnail   bytea
);

CREATE TABLE shop.orders (
    id           bigserial PRIMARY KEY,
    customer_id  integer NOT NULL REFERENCES shop.customers (id),
    ordered_at   timestamptz NOT NULL,
    status       text NOT NULL DEFAULT 'new',
    note         text,
    details      jsonb
);

CREATE TABLE shop.order_lines (
    order_id  bigint NOT NULL REFERENCES shop.orders (id),
    line_no   integer NOT NULL,
    sku       text NOT NULL REFERENCES shop.products (sku),
    quantity  integer NOT NULL CHECK (quantity > 0),
    PRIMARY KEY (order_id, line_no)
);

INSERT INTO shop.customers (name, email, country, created_at, vip)
SELECT 'Customer ' || g,
       'customer' || g || '@example.com',
       (ARRAY['IE', 'DE', 'FR', 'ES', 'PL', 'SE', 'US', 'JP'])[1 + g % 8],
       timestamptz '2024-01-01 09:00:00+00' + (g || ' hours')::interval,
       g % 17 = 0
FROM generate_series(1, 2500) AS g;

INSERT INTO shop.products (sku, title, price, weight_kg, tags, thumbnail)
SELECT 'SKU-' || lpad(g::text, 5, '0'),
       (ARRAY['Kettle', 'Lamp', 'Chair', 'Mug', 'Notebook', 'Backpack', 'Café table', 'Übersetzer'])[1 + g % 8]
           || ' ' || g,
       round((5 + (g * 37) % 500 + 0.99)::numeric, 2),
       CASE WHEN g % 9 = 0 THEN NULL ELSE round(((g % 40) / 7.0)::numeric, 3)::double precision END,
       ARRAY[(ARRAY['home', 'office', 'outdoor', 'kitchen'])[1 + g % 4], 'new'],
       CASE WHEN g % 5 = 0 THEN decode(md5(g::text), 'hex') ELSE NULL END
FROM generate_series(1, 400) AS g;

INSERT INTO shop.orders (customer_id, ordered_at, status, note, details)
SELECT 1 + (g * 7) % 2500,
       timestamptz '2024-03-01 00:00:00+00' + (g * 13 || ' minutes')::interval,
       (ARRAY['new', 'paid', 'shipped', 'delivered', 'cancelled'])[1 + g % 5],
       CASE WHEN g % 11 = 0 THEN 'Leave at the door.' || chr(10) || 'Ring twice.' ELSE NULL END,
       jsonb_build_object('channel', (ARRAY['web', 'app', 'phone'])[1 + g % 3], 'gift', g % 13 = 0)
FROM generate_series(1, 6000) AS g;

INSERT INTO shop.order_lines (order_id, line_no, sku, quantity)
SELECT o.id, l, 'SKU-' || lpad((1 + (o.id * l * 31) % 400)::text, 5, '0'), 1 + (o.id + l) % 4
FROM shop.orders AS o, generate_series(1, 3) AS l
WHERE o.id % 3 >= l - 1;

CREATE VIEW reporting.daily_revenue AS
SELECT date_trunc('day', o.ordered_at)::date AS day,
       count(DISTINCT o.id) AS orders,
       sum(l.quantity * p.price) AS revenue
FROM shop.orders AS o
JOIN shop.order_lines AS l ON l.order_id = o.id
JOIN shop.products AS p ON p.sku = l.sku
WHERE o.status <> 'cancelled'
GROUP BY 1;

CREATE FUNCTION shop.customer_order_count(customer integer) RETURNS bigint
LANGUAGE sql STABLE AS $$ SELECT count(*) FROM shop.orders WHERE customer_id = customer $$;

CREATE FUNCTION reporting.top_products(n integer DEFAULT 10)
RETURNS TABLE (sku text, title text, units bigint)
LANGUAGE sql STABLE AS $$
    SELECT p.sku, p.title, sum(l.quantity)
    FROM shop.order_lines AS l JOIN shop.products AS p USING (sku)
    GROUP BY p.sku, p.title ORDER BY 3 DESC LIMIT n
$$;

CREATE PROCEDURE shop.archive_cancelled()
LANGUAGE sql AS $$ DELETE FROM shop.order_lines WHERE order_id IN (SELECT id FROM shop.orders WHERE status = 'cancelled') $$;
